// SIGTERM and SIGINT end the program in the same order as the close box:
// the SetupFile is written. The program runs as a child process (this test
// program again, running only SignalChild.RunsUntilSignal).
#include <gmock/gmock.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "station/setup_file.h"
#include "window_fixture.h"

extern char** environ;

namespace quorvel::testing_gui {
namespace {

// The child: a program on the simulated device, its callsign changed, then
// the event loop until a signal ends it.
TEST(SignalChild, RunsUntilSignal) {
  const char* dir = std::getenv("QUORVEL_SIGNAL_CHILD");
  if (!dir) GTEST_SKIP() << "runs only as the child of SignalTest";
  SimulatedAudioDevice audio;
  MemorySerialLine serial;
  ProgramOptions o;
  o.folder = dir;
  o.audio = &audio;
  o.serial = &serial;
  o.pttCatDialog = [] {};
  o.soundcardDialog = [] { return false; };
  Program program(o);
  ASSERT_TRUE(program.start());
  program.driver().profile_dialog_ok(ProfileText::Callsign, "sigcall");
  std::ofstream(fs::path(dir) / "ready") << "ready";
  const int code = QApplication::exec();
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(program.shut_down());
}

class SignalTest : public ::testing::TestWithParam<int> {};

TEST_P(SignalTest, TheSignalWritesTheSetupFile) {
  const fs::path dir =
      fs::temp_directory_path() / ("quorvel_signal_" + std::to_string(::getpid()) + "_" + std::to_string(GetParam()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const std::string self = fs::read_symlink("/proc/self/exe").string();
  const std::string env = "QUORVEL_SIGNAL_CHILD=" + dir.string();
  std::vector<std::string> envs{env, "QT_QPA_PLATFORM=offscreen"};
  for (char** e = environ; *e; ++e)
    if (std::string_view(*e).rfind("QUORVEL_SIGNAL_CHILD=", 0) != 0) envs.emplace_back(*e);
  std::vector<char*> envp;
  for (auto& e : envs) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string filter = "--gtest_filter=SignalChild.RunsUntilSignal";
  char* argv[] = {const_cast<char*>(self.c_str()), filter.data(), nullptr};
  pid_t pid = 0;
  ASSERT_EQ(::posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv, envp.data()), 0);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!fs::exists(dir / "ready") && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_TRUE(fs::exists(dir / "ready"));
  fs::remove(dir / "QUORVEv022_setup.txt");
  ASSERT_EQ(::kill(pid, GetParam()), 0);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  SetupValues v;
  ASSERT_TRUE(load_setup(dir, v));
  EXPECT_EQ(v.profile.callsign, "sigcall");
  fs::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(TermAndInt, SignalTest, ::testing::Values(SIGTERM, SIGINT));

}  // namespace
}  // namespace quorvel::testing_gui
