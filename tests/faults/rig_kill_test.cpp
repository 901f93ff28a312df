// A program killed while the radio is keyed (SIGKILL: nothing of it runs any
// more, as after a crash or the out-of-memory killer) leaves the radio
// released within about 2 s: keyed by CAT on a serial port, through a
// rigctld, or by DTR and RTS. And the rig-control helper dying on its own
// while the radio is keyed is followed by a release through a fresh helper.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "audio/simulated_audio.h"
#include "station/headless_ui.h"
#include "station/station.h"
#include "tests/rig/pty_pair.h"
#include "tests/rig/rigctld_process.h"
#include "station/hamlib_dialog.h"
#include "rig/isolated_rig.h"
#include "station/rig_control.h"
#include "tests/support/station_setup.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// What the killed program used: the radio in a rig-control helper.
struct Ports {
  IsolatedSerialLine line{QUORVEL_RIG_PATH};
  IsolatedHamlibRig rig{QUORVEL_RIG_PATH};
};

void prepare(Station& s, SimulatedAudioDevice& audio) {
  s.setup.profile.callsign = "G4ABC";
  use_9600_8n1_and_a_clear_channel(s);
  audio.initialize();
  audio.open_stream(Stream::Input, 0, 0, &s);
  audio.open_stream(Stream::Output, 0, 0, &s);
  audio.start_stream(Stream::Input);
}

// A program in a child process: `connect` chooses and opens the radio, then
// the station transmits and the child waits to be killed. Returns the
// child's id once it has keyed, or -1 (with `why`) when it could not.
pid_t keyed_program(const std::function<bool(Station&, Ports&)>& connect, std::string& why) {
  int ready[2];
  if (::pipe(ready) != 0) return -1;
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(ready[0]);
    SimulatedAudioDevice audio;
    auto ports = std::make_unique<Ports>();
    Station s(StationPorts{&audio, &ports->line, nullptr, fs::temp_directory_path(), &ports->rig});
    prepare(s, audio);
    char result = 'f';
    if (connect(s, *ports)) {
      s.transmit_type("cq cq cq de g4abc g4abc");
      s.command(kCmdTx);
      result = s.txrx.transmitting.load() ? 'k' : 't';
    }
    [[maybe_unused]] const ssize_t n = ::write(ready[1], &result, 1);
    for (;;) ::pause();
  }
  ::close(ready[1]);
  pollfd p{ready[0], POLLIN, 0};
  char result = 0;
  if (::poll(&p, 1, 30000) == 1) (void)::read(ready[0], &result, 1);
  ::close(ready[0]);
  if (result == 'k') return pid;
  why = result == 'f' ? "the radio could not be opened" : result == 't' ? "the station did not transmit" : "no answer";
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  return -1;
}

void kill_now(pid_t pid) {
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
}

// Polls `released` until it holds or `limit` has passed; the time it took.
std::chrono::milliseconds time_until(const std::function<bool()>& released, std::chrono::milliseconds limit) {
  const auto start = Clock::now();
  while (!released() && Clock::now() - start < limit) std::this_thread::sleep_for(20ms);
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
}

// The bytes that arrive at the far end within `limit`, until `want` came.
std::string far_bytes(PtyPair& pty, const std::string& want, std::chrono::milliseconds limit) {
  std::string got;
  const auto until = Clock::now() + limit;
  while (got.find(want) == std::string::npos) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
    if (left <= 0) break;
    pollfd p{pty.far(), POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left)) <= 0) continue;
    char buf[256];
    const ssize_t n = ::read(pty.far(), buf, sizeof buf);
    if (n > 0) got.append(buf, static_cast<std::size_t>(n));
  }
  return got;
}

bool cat_kenwood(Station& s, const std::string& device) {
  ptt_cat_choose(s, PttMethod::Cat);
  if (!ptt_cat_apply(s, 3, device, 12)) return false;
  ptt_cat_dialog_closed(s);
  return true;
}

TEST(RigKill, CatKeyedRadioIsReleasedWhenTheProgramIsKilled) {
  PtyPair pty;
  if (!pty.ready()) GTEST_SKIP() << "socat could not make a pseudo-terminal pair";
  pty.far();
  std::string why;
  const pid_t pid = keyed_program([&](Station& s, Ports&) { return cat_kenwood(s, pty.near_device()); }, why);
  ASSERT_GT(pid, 0) << why;
  EXPECT_EQ(far_bytes(pty, "TX;", 5s), "TX;");
  const auto killed = Clock::now();
  kill_now(pid);
  const std::string after = far_bytes(pty, "RX;", 5s);
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - killed);
  EXPECT_EQ(after, "RX;") << "the release command after the kill";
  EXPECT_LE(took.count(), 2000) << "released after " << took.count() << " ms";
  std::fprintf(stderr, "CAT: released %lld ms after the kill\n", static_cast<long long>(took.count()));
}

TEST(RigKill, RadioKeyedThroughRigctldIsReleasedWhenTheProgramIsKilled) {
  RigctldProcess rigctld;
  if (!rigctld.ready()) GTEST_SKIP() << "rigctld could not be started";
  HamlibSettings h;
  h.route = HamlibRoute::Rigctld;
  h.host = "127.0.0.1";
  h.port = rigctld.port();
  std::string why;
  const pid_t pid = keyed_program([&](Station& s, Ports&) { return ptt_cat_apply_hamlib(s, 1, h); }, why);
  ASSERT_GT(pid, 0) << why;
  ASSERT_EQ(rigctld.rigctl_ptt(), "1");
  const auto killed = Clock::now();
  kill_now(pid);
  const auto took = time_until([&] { return rigctld.rigctl_ptt() == "0"; }, 5000ms);
  EXPECT_EQ(rigctld.rigctl_ptt(), "0");
  EXPECT_LE(took.count(), 2000) << "released after " << took.count() << " ms";
  std::fprintf(stderr, "rigctld: PTT read off %lld ms after the kill (rigctl itself takes part of it)\n",
               static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - killed).count()));
}

// A pseudo-terminal has no modem lines to watch. What drops them on a real
// port is its last close with HUPCL set in its settings: the kernel lowers
// DTR and RTS then (and the helper lowers them itself before closing). So:
// the port is let go within 2 s of the kill, and it carries HUPCL.
TEST(RigKill, DtrRtsKeyedPortIsLetGoWithHangupOnCloseWhenTheProgramIsKilled) {
  PtyPair pty;
  if (!pty.ready()) GTEST_SKIP() << "socat could not make a pseudo-terminal pair";
  pty.far();
  const std::string device = pty.near_device();
  std::string why;
  const pid_t pid = keyed_program(
      [&](Station& s, Ports&) {
        ptt_cat_choose(s, PttMethod::Ptt);
        return ptt_cat_apply(s, 3, device, 6);
      },
      why);
  ASSERT_GT(pid, 0) << why;
  const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  EXPECT_NE(::flock(fd, LOCK_EX | LOCK_NB), 0) << "the keyed port is held";
  kill_now(pid);
  const auto took = time_until([&] { return ::flock(fd, LOCK_EX | LOCK_NB) == 0; }, 5000ms);
  EXPECT_LE(took.count(), 2000) << "the port was let go after " << took.count() << " ms";
  std::fprintf(stderr, "DTR/RTS: port let go %lld ms after the kill\n", static_cast<long long>(took.count()));
  termios t{};
  ASSERT_EQ(::tcgetattr(fd, &t), 0);
  EXPECT_TRUE(t.c_cflag & HUPCL) << "closing the port does not drop DTR and RTS";
  ::close(fd);
}

// The helper itself ends while the radio is keyed (a crash of the rig
// library): a fresh helper releases the radio at once, and the station's
// next request finds the radio given up (one message in the window) instead
// of hanging or keying it again.
TEST(RigKill, AHelperThatDiesWhileKeyedIsFollowedByARelease) {
  for (const bool hamlib : {false, true}) {
    SCOPED_TRACE(hamlib ? "Hamlib through rigctld" : "CAT on a serial line");
    PtyPair pty;
    RigctldProcess rigctld;
    if (!pty.ready()) GTEST_SKIP() << "socat could not make a pseudo-terminal pair";
    if (!rigctld.ready()) GTEST_SKIP() << "rigctld could not be started";
    pty.far();
    SimulatedAudioDevice audio;
    Ports ports;
    Station s(StationPorts{&audio, &ports.line, nullptr, fs::temp_directory_path(), &ports.rig});
    HeadlessUi ui;
    prepare(s, audio);
    HamlibSettings h;
    h.route = HamlibRoute::Rigctld;
    h.port = rigctld.port();
    ASSERT_TRUE(hamlib ? ptt_cat_apply_hamlib(s, 1, h) : cat_kenwood(s, pty.near_device()));
    auto keyed = [&] { return hamlib ? rigctld.rigctl_ptt() == "1" : far_bytes(pty, "TX;", 300ms) == "TX;"; };
    s.transmit_type("cq cq");
    s.command(kCmdTx);
    ASSERT_TRUE(keyed());
    const pid_t helper = hamlib ? ports.rig.helper_pid() : ports.line.helper_pid();
    ASSERT_GT(helper, 0);
    ::kill(helper, SIGKILL);
    if (hamlib)
      EXPECT_LE(time_until([&] { return rigctld.rigctl_ptt() == "0"; }, 5000ms).count(), 2000);
    else
      EXPECT_EQ(far_bytes(pty, "RX;", 2s), "RX;") << "released by a fresh helper";
    s.command(kCmdRx);
    EXPECT_FALSE(hamlib ? ports.rig.is_open() : ports.line.is_open()) << "the radio is given up";
    if (hamlib) {
      EXPECT_NE(ports.rig.last_error().find("Hamlib crashed (signal 9"), std::string::npos) << ports.rig.last_error();
    }
    s.ui().deliver(ui);
    const std::vector<std::pair<std::string, std::string>> message = {{kComportErrorCaption, kComportOpenError}};
    EXPECT_EQ(ui.messageBoxes, message) << "the window says once that the port is lost";
    s.command(kCmdTx);
    EXPECT_FALSE(keyed()) << "not keyed again";
    s.command(kCmdPause);
  }
}

}  // namespace
}  // namespace quorvel
