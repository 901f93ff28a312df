// The JACK server killed while the streams run: a private server of this
// test (dummy driver, 12000 Hz, 64-frame periods) dies under a transmitting
// and a receiving jvkmodem, and under a station in this process. Nothing
// may hang; the commands end with one line and status 2. Skipped without
// jackd.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "audio/portaudio_device.h"
#include "station/driver.h"
#include "station/headless_ui.h"
#include "tests/faults/fault_child.h"
#include "tests/support/tool_run.h"

extern char** environ;

namespace quorvel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

pid_t spawn(const std::vector<std::string>& args, const fs::path& out, const fs::path& err) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = -1;
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// Waits for `pid` until `deadline`; its exit status, or -1 when it is still
// running then (it is killed).
int wait_until(pid_t pid, std::chrono::steady_clock::time_point deadline) {
  int status = 0;
  while (std::chrono::steady_clock::now() < deadline) {
    if (::waitpid(pid, &status, WNOHANG) == pid)
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::this_thread::sleep_for(50ms);
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, &status, 0);
  return -1;
}

class JackKilled : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::system("command -v jackd >/dev/null && command -v jack_lsp >/dev/null") != 0)
      GTEST_SKIP() << "jackd is not installed";
    dir_ = fs::temp_directory_path() / ("quorvel_jack_kill_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    // One fixed name: a server killed with SIGKILL leaves its entry in
    // JACK's table of servers (eight at most), and only a server of the
    // same name takes it back (TearDown does).
    name_ = "quorvel_jack_kill";
    setenv("JACK_NO_AUDIO_RESERVATION", "1", 1);
    setenv("JACK_NO_START_SERVER", "1", 1);
    jackd_ =
        spawn({"jackd", "-n", name_, "-d", "dummy", "-r", "12000", "-p", "64"}, dir_ / "jackd.out", dir_ / "jackd.err");
    bool up = false;
    for (int i = 0; i < 50 && jackd_ > 0 && !up; ++i) {
      std::this_thread::sleep_for(200ms);
      up = std::system(("jack_lsp -s '" + name_ + "' >/dev/null 2>&1").c_str()) == 0;
    }
    if (!up) GTEST_SKIP() << "the private JACK server did not start (see " << (dir_ / "jackd.err").string() << ")";
    ours_ = true;
    // The children and this process use this server and no other.
    saved_ = std::getenv("JACK_DEFAULT_SERVER") ? std::getenv("JACK_DEFAULT_SERVER") : "";
    setenv("JACK_DEFAULT_SERVER", name_.c_str(), 1);
    // Looked up in a child, so that this process holds no JACK client of
    // its own when the server dies.
    const std::string found = faults::run_in_child([] {
      PortAudioDevice device;
      device.set_quiet_start(true);
      if (device.initialize() != 0) return std::string("-1");
      for (int i = 0; i < device.device_count(); ++i)
        if (device.host_api_name(i).find("JACK") != std::string::npos)
          return std::to_string(i) + "\t" + device.device_info(i).id;
      return std::string("-1");
    });
    const std::string number = found.substr(0, found.find('\t'));
    // jvkmodem numbers the desktop's devices first: it is given the name.
    if (found.find('\t') != std::string::npos) deviceName_ = found.substr(found.find('\t') + 1);
    device_ = number.empty() || number.find_first_not_of("-0123456789") != std::string::npos ? -1 : std::stoi(number);
    if (device_ < 0) GTEST_SKIP() << "PortAudio finds no JACK device: " << found;
  }
  void TearDown() override {
    if (jackd_ > 0) {
      ::kill(jackd_, SIGKILL);
      ::waitpid(jackd_, nullptr, 0);
    }
    if (ours_) clean_up_after_kill();
    if (ours_) {
      if (saved_.empty())
        unsetenv("JACK_DEFAULT_SERVER");
      else
        setenv("JACK_DEFAULT_SERVER", saved_.c_str(), 1);
    }
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  // A server of the same name, started and ended normally, removes what
  // the killed one left in shared memory; the killed clients' semaphores
  // (named after the server) go too.
  void clean_up_after_kill() {
    const pid_t again =
        spawn({"jackd", "-n", name_, "-d", "dummy", "-r", "12000", "-p", "64"}, dir_ / "again.out", dir_ / "again.err");
    for (int i = 0; i < 50 && again > 0; ++i) {
      std::this_thread::sleep_for(200ms);
      if (std::system(("jack_lsp -s '" + name_ + "' >/dev/null 2>&1").c_str()) == 0) break;
    }
    if (again > 0) {
      ::kill(again, SIGTERM);
      wait_until(again, std::chrono::steady_clock::now() + 10s);
    }
    std::error_code ec;
    for (const auto& e : fs::directory_iterator("/dev/shm", ec))
      if (e.path().filename().string().find("_" + name_ + "_") != std::string::npos) fs::remove(e.path(), ec);
  }
  void kill_server() {
    ::kill(jackd_, SIGKILL);
    ::waitpid(jackd_, nullptr, 0);
    jackd_ = -1;
  }

  fs::path dir_;
  std::string name_, saved_;
  pid_t jackd_ = -1;
  bool ours_ = false;  // the server of that name was started here
  int device_ = -1;        // PortAudio's number of the server's device
  std::string deviceName_;  // and jvkmodem's name of it
};

TEST_F(JackKilled, TransmitAndReceiveEndWithOneLineInsteadOfHanging) {
  const std::string dev = deviceName_;
  const pid_t tx = spawn({JVKMODEM_PATH, "transmit", "--device", dev, "--client-name", "tx", std::string(400, 'e')},
                         dir_ / "tx.out", dir_ / "tx.err");
  const pid_t rx = spawn({JVKMODEM_PATH, "receive", "--device", dev, "--client-name", "rx", "--seconds", "120"},
                         dir_ / "rx.out", dir_ / "rx.err");
  ASSERT_GT(tx, 0);
  ASSERT_GT(rx, 0);
  std::this_thread::sleep_for(4s);  // both streams run
  kill_server();
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  const int txStatus = wait_until(tx, deadline);
  const int rxStatus = wait_until(rx, deadline);
  for (const auto& [what, status] : {std::pair{"tx", txStatus}, std::pair{"rx", rxStatus}}) {
    SCOPED_TRACE(what);
    const std::string err = read_file(dir_ / (std::string(what) + ".err"));
    EXPECT_EQ(status, 2) << "(-1: still running 20 s after the server died) " << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_NE(err.find("sound device stopped"), std::string::npos) << err;
  }
}

// A station in a process of its own (the window's case): switching and
// shutting down after the server died return, and it shows no message but
// the one for a stream that cannot be opened.
TEST_F(JackKilled, AStationSwitchesAndShutsDownAfterTheServerDied) {
  const int device = device_;
  const std::string result = faults::run_in_child(
      [&] {
        PortAudioDevice audio;
        audio.set_quiet_start(true);
        HeadlessUi ui;
        StationDriver d(StationPorts{.audio = &audio, .folder = dir_}, ui);
        if (!d.use_sound_device(device)) return std::string("the device did not open");
        d.transmit_type(std::string(200, 'e'));
        d.command(kCmdTx);
        d.pump();
        std::this_thread::sleep_for(2s);
        kill_server();
        std::this_thread::sleep_for(2s);
        for (int id : {kCmdRx, kCmdTx, kCmdPause, kCmdRx}) {
          d.command(id);
          d.pump();
        }
        d.shutdown();
        d.pump();
        // A stream that cannot be opened again may say so, with the fixed
        // caption, and nothing else.
        std::string problems;
        for (const auto& [caption, text] : ui.messageBoxes)
          if (caption != "Portaudio input error" && caption != "Portaudio output error")
            problems += "message: " + caption + ": " + text + "\n";
        return problems;
      },
      60);
  EXPECT_EQ(result, "");
}

}  // namespace
}  // namespace quorvel
