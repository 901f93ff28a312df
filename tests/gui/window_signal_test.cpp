// SIGTERM, SIGINT, SIGHUP (a closed terminal, a dropped remote session) and
// SIGQUIT end the program in the same order as the close box: a radio keyed
// by CAT commands is released and the SetupFile is written. The program runs
// as a child process (this test program again, running only
// SignalChild.RunsUntilSignal), keying its radio with the SetupFile's CAT
// commands on one end of a pseudo-terminal pair; the test reads the other.
#include <gmock/gmock.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "common/commands.h"
#include "station/setup_file.h"
#include "tests/rig/pty_pair.h"
#include "station/rig_control.h"
#include "child_program.h"
#include "window_fixture.h"

namespace quorvel::testing_gui {
namespace {

// The child: a program on the simulated device (whose output nobody plays,
// so a transmission never ends), its callsign changed, keyed with "TX;" on
// the pseudo-terminal QUORVEL_SIGNAL_PTY (without one, on a serial line in
// memory), then the event loop until a signal ends it.
TEST(SignalChild, RunsUntilSignal) {
  const char* dir = std::getenv("QUORVEL_SIGNAL_CHILD");
  if (!dir) GTEST_SKIP() << "runs only as the child of SignalTest";
  die_with_parent();
  const char* pty = std::getenv("QUORVEL_SIGNAL_PTY");
  SimulatedAudioDevice audio;
  MemorySerialLine memory;
  if (pty) {
    SetupValues v = default_setup_values();
    v.profile.catTxCommand = "TX;";
    v.profile.catRxCommand = "RX;";
    ASSERT_TRUE(save_setup(dir, v));
  }
  ProgramOptions o;
  o.folder = dir;
  o.audio = &audio;
  o.serial = pty ? nullptr : &memory;  // null: the real serial line
  o.loggerMessages = false;
  Program* self = nullptr;
  o.pttCatDialog = [&self, pty] {
    if (!pty) return;
    // "Use CAT commands from file" on the pseudo-terminal, then "Apply".
    self->driver().ptt_cat_choose(PttMethod::CatFromFile);
    self->driver().ptt_cat_apply(-1, pty, 0);
    self->driver().ptt_cat_dialog_closed();
  };
  o.soundcardDialog = [] { return false; };
  o.endWithoutSound = [] { return true; };
  Program program(o);
  self = &program;
  ASSERT_TRUE(program.start());
  program.driver().profile_dialog_ok(ProfileText::Callsign, "sigcall");
  program.driver().set_signal_level(480);  // a quiet channel: TX is taken
  program.driver().transmit_type("cq cq de sigcall");
  program.driver().command(kCmdTx);
  ASSERT_EQ(program.driver().status().link, LinkState::Transmitting);
  std::ofstream(fs::path(dir) / "ready") << "ready";
  const int code = QApplication::exec();
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(program.shut_down());
}

std::string text_of(const PtyPair::Bytes& bytes) { return {bytes.begin(), bytes.end()}; }

// Reads the far end until `what` has come or `limit` has passed.
std::string read_until(PtyPair& pty, const std::string& what, std::chrono::seconds limit) {
  std::string seen;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (seen.find(what) == std::string::npos && std::chrono::steady_clock::now() < deadline)
    seen += text_of(pty.read_far(0));
  return seen;
}

class SignalTest : public ::testing::TestWithParam<int> {};

TEST_P(SignalTest, TheSignalReleasesTheRadioAndWritesTheSetupFile) {
  const int sig = GetParam();
  const fs::path dir =
      fs::temp_directory_path() / ("quorvel_signal_" + std::to_string(::getpid()) + "_" + std::to_string(sig));
  fs::remove_all(dir);
  fs::create_directories(dir);
  PtyPair pty;
  const bool cat = pty.ready();
  if (!cat) std::fprintf(stderr, "no pseudo-terminal pair (socat): the radio is keyed in memory only\n");
  std::vector<std::string> envs{"QUORVEL_SIGNAL_CHILD=" + dir.string(), "QT_QPA_PLATFORM=offscreen"};
  if (cat) envs.push_back("QUORVEL_SIGNAL_PTY=" + pty.near_device());
  if (cat) pty.far();  // open before the child writes
  ChildProgram child("SignalChild.RunsUntilSignal", envs, "QUORVEL_SIGNAL_");
  ASSERT_GT(child.pid(), 0);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!fs::exists(dir / "ready") && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_TRUE(fs::exists(dir / "ready"));
  if (cat) {
    const std::string keyed = read_until(pty, "TX;", std::chrono::seconds(10));
    ASSERT_NE(keyed.find("TX;"), std::string::npos) << "the radio was not keyed: \"" << keyed << "\"";
  }
  fs::remove(dir / "QUORVEv022_setup.txt");
  ASSERT_EQ(::kill(child.pid(), sig), 0);
  int status = 0;
  ASSERT_TRUE(child.wait(std::chrono::seconds(30), status)) << "the program did not end";
  if (cat) {
    const std::string released = read_until(pty, "RX;", std::chrono::seconds(5));
    EXPECT_NE(released.find("RX;"), std::string::npos) << "the radio was left keyed: \"" << released << "\"";
  }
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  SetupValues v;
  ASSERT_TRUE(load_setup(dir, v));
  EXPECT_EQ(v.profile.callsign, "sigcall");
  fs::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(EndingSignals, SignalTest, ::testing::Values(SIGTERM, SIGINT, SIGHUP, SIGQUIT),
                         [](const ::testing::TestParamInfo<int>& info) {
                           switch (info.param) {
                             case SIGTERM: return std::string("SIGTERM");
                             case SIGINT: return std::string("SIGINT");
                             case SIGHUP: return std::string("SIGHUP");
                             default: return std::string("SIGQUIT");
                           }
                         });

}  // namespace
}  // namespace quorvel::testing_gui
