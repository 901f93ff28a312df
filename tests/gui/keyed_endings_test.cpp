// Whatever happens to the program, the radio is released. A whole program
// (the window on the offscreen platform, the real rig-control helper, a
// sound card fed in real time from a thread of its own) keys a radio and is
// then ended or stalled in every way an operator's desk can: the window
// closed, SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGKILL, an abort of the
// program, an abort inside the rig layer (the helper that holds the radio),
// a message box left open until the transmission has ended, a rig that
// stops answering. For each way of keying (CAT commands on a serial line,
// DTR and RTS on a serial line, a rigctld on loopback) the test asserts the
// release within its bound and, where the program lives on, that the
// station goes on receiving. Each case prints how long the release took.
//
// The program runs as a child process: this test program again, running
// only KeyedEndingChild.Runs. Serial lines are pseudo-terminal pairs; as a
// pseudo-terminal has no modem lines, DTR and RTS are watched through a
// small library preloaded into the rig-control helper (modem_lines_shim).
#include <gmock/gmock.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>

#include <QMessageBox>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <random>
#include <thread>

#include "common/commands.h"
#include "tests/rig/pty_pair.h"
#include "tests/rig/rigctld_process.h"
#include "tools/encode.h"
#include "rig/hamlib_settings.h"
#include "station/rig_control.h"
#include "ui/command_menus.h"
#include "ui/receive_pane.h"
#include "child_program.h"
#include "window_fixture.h"

namespace quorvel::testing_gui {
namespace {

using namespace std::chrono_literals;

long long monotonic_ns() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

// A marker file appears whole: written under another name, then renamed, so
// the watching parent never reads it created but still empty.
template <class T>
void write_marker(const fs::path& p, const T& value) {
  const fs::path part = p.string() + ".part";
  std::ofstream(part) << value;
  fs::rename(part, p);
}

std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

// What a station on the channel sends once the test asks for it.
constexpr const char* kHeardText = "ryryry de dk7xy";

// The child: the program keyed by QUORVEL_ENDING_KEYING ("cat", "dtr" or
// "rigctld") on QUORVEL_ENDING_TARGET (a device, or rigctld's port), sending
// a long text (on the air for minutes) or a short one (a few seconds), and
// with a message box opened at once when QUORVEL_ENDING_BOX is set. Files in
// its folder: "ready" once keyed; "tx-ended" (monotonic ns) when the
// transmission has ended; on "send", the station on the channel is heard,
// and "heard" written once its text is in the ReceivePane.
TEST(KeyedEndingChild, Runs) {
  const std::string dir = env("QUORVEL_ENDING_CHILD");
  if (dir.empty()) GTEST_SKIP() << "runs only as the child of KeyedEndingTest";
  die_with_parent();
  const rlimit noCore{0, 0};
  ::setrlimit(RLIMIT_CORE, &noCore);  // the abort rows: no core file
  const std::string keying = env("QUORVEL_ENDING_KEYING");
  const std::string target = env("QUORVEL_ENDING_TARGET");
  if (const std::string shim = env("QUORVEL_ENDING_PRELOAD"); !shim.empty()) {
    // Only the rig-control helper, spawned from here, gets the library.
    ::setenv("LD_PRELOAD", shim.c_str(), 1);
    ::setenv("ASAN_OPTIONS", (env("ASAN_OPTIONS") + ":verify_asan_link_order=0").c_str(), 1);
  }

  // The sound card: a thread that runs both streams in real time (20 ms
  // pieces), as a sound server's thread would. Silence with a little noise
  // until "send", then the station on the channel.
  SimulatedAudioDevice audio;
  std::atomic<bool> running{true}, sending{false};
  const std::vector<float> signal = encode_samples(std::string(" \n") + kHeardText + "\n ", 1.0f);
  std::thread card([&] {
    constexpr unsigned long kFrames = 240;
    std::vector<float> in(2 * kFrames), out(2 * kFrames);
    std::mt19937 rng(5);
    std::normal_distribution<float> noise(0.0f, 0.01f);
    std::size_t at = 0;
    auto next = std::chrono::steady_clock::now();
    while (running) {
      for (unsigned long i = 0; i < kFrames; ++i) {
        float v = noise(rng);
        if (sending && at < signal.size()) v += signal[at++];
        in[2 * i] = in[2 * i + 1] = v;
      }
      audio.run_input(in.data(), kFrames);
      audio.run_output(out.data(), kFrames);
      // A card never calls back without a pause: where the station is
      // slower than real time (a sanitizer), the sound comes slower.
      next = std::max(next + 20ms, std::chrono::steady_clock::now() + 2ms);
      std::this_thread::sleep_until(next);
    }
  });

  ProgramOptions o;
  o.folder = dir;
  o.audio = &audio;
  Program* self = nullptr;
  bool applied = false;
  o.pttCatDialog = [&] {
    StationDriver& d = self->driver();
    if (keying == "rigctld") {
      HamlibSettings h;
      h.route = HamlibRoute::Rigctld;
      h.host = "127.0.0.1";
      h.port = std::atoi(target.c_str());
      applied = d.ptt_cat_apply_hamlib(1, h);
    } else {
      // COM3 as the port's name in the list, the device itself opened;
      // the Kenwood entry ("TX;" and "RX;") or the plain DTR/RTS one.
      d.ptt_cat_choose(keying == "cat" ? PttMethod::Cat : PttMethod::Ptt);
      applied = d.ptt_cat_apply(3, target, keying == "cat" ? 12 : 6);
    }
    d.ptt_cat_dialog_closed();
  };
  o.soundcardDialog = [] { return false; };
  o.endWithoutSound = [] { return true; };
  Program program(o);
  self = &program;
  ASSERT_TRUE(program.start());
  ASSERT_TRUE(applied) << "the radio could not be opened";
  program.driver().set_signal_level(480);  // a quiet channel: TX is taken
  std::string text = "cq cq de endtest";
  if (env("QUORVEL_ENDING_TEXT") == "long")
    for (int i = 0; i < 20; ++i) text += " cq cq de endtest";
  program.driver().transmit_type(text);
  program.driver().command(kCmdTx);
  ASSERT_EQ(program.driver().status().link, LinkState::Transmitting);
  if (!env("QUORVEL_ENDING_BOX").empty()) {
    program.window().menus()->action(kCmdAbout)->trigger();  // left open
    spin(50);
  }
  write_marker(fs::path(dir) / "ready", "ready");

  // The window's own loop from here; a timer watches the files.
  bool ended = false, heard = false;
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    if (!ended && program.driver().status().link != LinkState::Transmitting) {
      ended = true;
      write_marker(fs::path(dir) / "tx-ended", monotonic_ns());
    }
    if (!sending && fs::exists(fs::path(dir) / "send")) sending = true;
    if (!heard && program.window().receive_pane()->toPlainText().contains(QString::fromLatin1(kHeardText))) {
      heard = true;
      write_marker(fs::path(dir) / "heard", "heard");
    }
    if (fs::exists(fs::path(dir) / "close")) {
      fs::remove(fs::path(dir) / "close");
      program.window().close();
    }
  });
  watch.start(20);
  const int code = QApplication::exec();
  watch.stop();
  running = false;
  card.join();
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(program.shut_down());
}

enum class Keying { Cat, DtrRts, Rigctld };
enum class Ending {
  WindowClosed,
  Sigterm,
  Sigint,
  Sighup,
  Sigquit,
  Sigkill,
  ProgramAborts,
  RigLayerAborts,
  BoxLeftOpen,
  RigStopsAnswering
};

struct Case {
  Keying keying;
  Ending ending;
};

std::string case_name(const Case& c);
void PrintTo(const Case& c, std::ostream* os) { *os << case_name(c); }

const char* name_of(Keying k) {
  switch (k) {
    case Keying::Cat: return "Cat";
    case Keying::DtrRts: return "DtrRts";
    default: return "Rigctld";
  }
}

const char* name_of(Ending e) {
  switch (e) {
    case Ending::WindowClosed: return "WindowClosed";
    case Ending::Sigterm: return "Sigterm";
    case Ending::Sigint: return "Sigint";
    case Ending::Sighup: return "Sighup";
    case Ending::Sigquit: return "Sigquit";
    case Ending::Sigkill: return "Sigkill";
    case Ending::ProgramAborts: return "ProgramAborts";
    case Ending::RigLayerAborts: return "RigLayerAborts";
    case Ending::BoxLeftOpen: return "BoxLeftOpen";
    default: return "RigStopsAnswering";
  }
}

std::string case_name(const Case& c) { return std::string(name_of(c.keying)) + "_" + name_of(c.ending); }

// Where the program lives on after the ending.
bool lives_on(Ending e) {
  return e == Ending::RigLayerAborts || e == Ending::BoxLeftOpen || e == Ending::RigStopsAnswering;
}

// The radio's side: what the test reads to tell keyed from released.
class Radio {
 public:
  explicit Radio(Keying k) : keying_(k) {
    if (k == Keying::Rigctld)
      rigctld_ = std::make_unique<RigctldProcess>();
    else
      pty_ = std::make_unique<PtyPair>();
  }
  bool ready() const { return rigctld_ ? rigctld_->ready() : pty_->ready(); }
  std::string target() const { return rigctld_ ? std::to_string(rigctld_->port()) : pty_->near_device(); }
  RigctldProcess* rigctld() { return rigctld_.get(); }
  void open_far() {
    if (pty_) pty_->far();
  }
  void set_lines_log(const fs::path& p) { linesLog_ = p; }

  // 1: keyed, 0: released, -1: not known yet.
  int state() {
    switch (keying_) {
      case Keying::Cat: {
        const PtyPair::Bytes b = pty_->read_far(0);
        seen_.append(b.begin(), b.end());
        const auto tx = seen_.rfind("TX;"), rx = seen_.rfind("RX;");
        if (tx == std::string::npos && rx == std::string::npos) return -1;
        return rx == std::string::npos || (tx != std::string::npos && tx > rx) ? 1 : 0;
      }
      case Keying::DtrRts: {
        // The lines as the requests left them; the kernel's own drop on a
        // last close (HUPCL) is not seen, only what the helper asks for.
        std::ifstream in(linesLog_);
        long long when = 0;
        std::string what;
        int bits = 0, lines = 0;
        bool any = false;
        while (in >> when >> what >> bits) {
          lines = what == "set" ? (lines | bits) : (lines & ~bits);
          any = any || what == "set";
        }
        if (!any) return -1;
        return (lines & (TIOCM_DTR | TIOCM_RTS)) != 0 ? 1 : 0;
      }
      default: {
        const std::string ptt = rigctld_->rigctl_ptt();
        return ptt == "1" ? 1 : ptt == "0" ? 0 : -1;
      }
    }
  }

  // Waits until the state is `want`; the moment (monotonic ns) it was seen,
  // or 0 when `limit` passed first.
  long long wait_for(int want, std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
      if (state() == want) return monotonic_ns();
      std::this_thread::sleep_for(10ms);
    }
    return 0;
  }

 private:
  Keying keying_;
  std::unique_ptr<PtyPair> pty_;
  std::unique_ptr<RigctldProcess> rigctld_;
  fs::path linesLog_;
  std::string seen_;
};

// The rig-control helper the child spawned (its running one), or -1.
pid_t helper_of(pid_t program) {
  std::error_code ec;
  for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(program) + "/task", ec)) {
    std::ifstream children(task.path() / "children");
    pid_t pid = 0;
    while (children >> pid) {
      std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
      std::string name;
      std::getline(comm, name);
      if (name == "quorvel-rig") return pid;
    }
  }
  return -1;
}

bool wait_for_file(const fs::path& p, std::chrono::milliseconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!fs::exists(p) && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(10ms);
  return fs::exists(p);
}

class KeyedEndingTest : public ::testing::TestWithParam<Case> {};

// The bound on the release: as long as an orderly end takes or the helper
// needs to notice its program is gone. Under ThreadSanitizer every program
// of the chain runs about ten times slower (an orderly end took 1.9 s
// there, 0.2 s without): the bound then only catches a release that waits
// for a deadline.
#if defined(__SANITIZE_THREAD__)
constexpr auto kReleaseBound = 6000ms;
#else
constexpr auto kReleaseBound = 2000ms;
#endif

TEST_P(KeyedEndingTest, TheRadioIsReleased) {
  const Case c = GetParam();
  if (c.ending == Ending::RigStopsAnswering && c.keying != Keying::Rigctld)
    GTEST_SKIP() << "a radio keyed on a serial line is sent to, never asked: nothing waits for its answer";
  const fs::path dir = fs::temp_directory_path() /
                       ("quorvel_ending_" + std::to_string(::getpid()) + "_" + name_of(c.keying) + name_of(c.ending));
  fs::remove_all(dir);
  fs::create_directories(dir);
  Radio radio(c.keying);
  if (!radio.ready()) GTEST_SKIP() << (c.keying == Keying::Rigctld ? "rigctld" : "socat") << " could not be started";
  radio.open_far();
  radio.set_lines_log(dir / "lines");

  std::vector<std::string> envs{"QUORVEL_ENDING_CHILD=" + dir.string(),
                                std::string("QUORVEL_ENDING_KEYING=") +
                                    (c.keying == Keying::Cat ? "cat" : c.keying == Keying::DtrRts ? "dtr" : "rigctld"),
                                "QUORVEL_ENDING_TARGET=" + radio.target(),
                                std::string("QUORVEL_ENDING_TEXT=") + (lives_on(c.ending) ? "short" : "long"),
                                "QT_QPA_PLATFORM=offscreen"};
  if (c.ending == Ending::BoxLeftOpen) envs.emplace_back("QUORVEL_ENDING_BOX=1");
  if (c.keying == Keying::DtrRts) {
    envs.emplace_back(std::string("QUORVEL_ENDING_PRELOAD=") + MODEM_LINES_SHIM);
    envs.emplace_back("QUORVEL_MODEM_LINES=" + (dir / "lines").string());
  }
  ChildProgram child("KeyedEndingChild.Runs", envs, "QUORVEL_ENDING_");
  const pid_t pid = child.pid();
  ASSERT_GT(pid, 0);

  ASSERT_TRUE(wait_for_file(dir / "ready", 30s)) << "the program did not start transmitting";
  ASSERT_NE(radio.wait_for(1, 10s), 0) << "the radio was not keyed";

  long long from = monotonic_ns();  // the moment the release is measured from
  int status = 0;
  switch (c.ending) {
    case Ending::WindowClosed: std::ofstream(dir / "close") << "close"; break;
    case Ending::Sigterm: ::kill(pid, SIGTERM); break;
    case Ending::Sigint: ::kill(pid, SIGINT); break;
    case Ending::Sighup: ::kill(pid, SIGHUP); break;
    case Ending::Sigquit: ::kill(pid, SIGQUIT); break;
    case Ending::Sigkill: ::kill(pid, SIGKILL); break;
    case Ending::ProgramAborts: ::kill(pid, SIGABRT); break;
    case Ending::RigLayerAborts: {
      const pid_t helper = helper_of(pid);
      ASSERT_GT(helper, 0) << "no rig-control helper";
      ::kill(helper, SIGABRT);
      break;
    }
    case Ending::BoxLeftOpen:
      // The transmission ends by itself while the box is open.
      ASSERT_TRUE(wait_for_file(dir / "tx-ended", 60s)) << "the transmission never ended";
      from = std::stoll(slurp(dir / "tx-ended"));
      break;
    case Ending::RigStopsAnswering: {
      // Frozen while keyed; the transmission ends and the release waits in
      // vain until the deadline. Thawed later: then it must be released.
      radio.rigctld()->freeze();
      ASSERT_TRUE(wait_for_file(dir / "tx-ended", 60s)) << "the transmission never ended";
      std::this_thread::sleep_for(4s);  // past every deadline of the helper
      radio.rigctld()->thaw();
      from = monotonic_ns();
      break;
    }
  }
  if (!lives_on(c.ending)) {
    ASSERT_TRUE(child.wait(30s, status)) << "the program did not end";
  }
  const long long released = radio.wait_for(0, 10s);
  ASSERT_NE(released, 0) << "the radio was left keyed";
  const auto took = std::chrono::milliseconds((released - from) / 1000000);
  EXPECT_LE(took, kReleaseBound) << "released after " << took.count() << " ms";
  std::fprintf(stderr, "%s, %s: released %lld ms after the ending\n", name_of(c.keying), name_of(c.ending),
               static_cast<long long>(took.count()));

  if (lives_on(c.ending)) {
    // Once the transmission has ended, a station calls on the channel.
    ASSERT_TRUE(wait_for_file(dir / "tx-ended", 60s)) << "the transmission never ended";
    std::ofstream(dir / "send") << "send";
    EXPECT_TRUE(wait_for_file(dir / "heard", 60s)) << "the station stopped receiving";
    ::kill(pid, SIGTERM);
    ASSERT_TRUE(child.wait(30s, status)) << "the program did not end";
  }
  switch (c.ending) {
    case Ending::Sigkill:
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
      break;
    case Ending::ProgramAborts:
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGABRT);
      break;
    default:
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
          << (WIFSIGNALED(status) ? "ended by signal " + std::to_string(WTERMSIG(status)) : "exit status");
      break;
  }
  fs::remove_all(dir);
}

std::vector<Case> all_cases() {
  std::vector<Case> cases;
  for (Keying k : {Keying::Cat, Keying::DtrRts, Keying::Rigctld})
    for (Ending e : {Ending::WindowClosed, Ending::Sigterm, Ending::Sigint, Ending::Sighup, Ending::Sigquit,
                     Ending::Sigkill, Ending::ProgramAborts, Ending::RigLayerAborts, Ending::BoxLeftOpen,
                     Ending::RigStopsAnswering})
      cases.push_back({k, e});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Endings, KeyedEndingTest, ::testing::ValuesIn(all_cases()),
                         [](const ::testing::TestParamInfo<Case>& info) { return case_name(info.param); });

}  // namespace
}  // namespace quorvel::testing_gui
