// A whole program in a child process for the tests that end it from
// outside: this test program again, running only one test (the child's
// body), with some variables added to its environment. The child dies with
// the test that started it, and a child still running when the test ends
// (a failed assertion) is killed, so that no program outlives its test and
// keeps the test run waiting on its output.
#pragma once

#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

extern char** environ;

namespace quorvel::testing_gui {

// Called first in a child's body: it ends when its test does.
inline void die_with_parent() {
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (::getppid() == 1) ::_exit(1);
}

class ChildProgram {
 public:
  // Runs the test `body` ("Suite.Name") with `extra` ("NAME=value") added to
  // the environment, in place of any variable whose name starts with
  // `ownPrefix`.
  ChildProgram(const std::string& body, const std::vector<std::string>& extra, std::string_view ownPrefix) {
    std::vector<std::string> envs = extra;
    for (char** e = environ; *e; ++e)
      if (std::string_view(*e).rfind(ownPrefix, 0) != 0) envs.emplace_back(*e);
    std::vector<char*> envp;
    for (auto& e : envs) envp.push_back(e.data());
    envp.push_back(nullptr);
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    std::string filter = "--gtest_filter=" + body;
    char* argv[] = {const_cast<char*>(self.c_str()), filter.data(), nullptr};
    if (::posix_spawn(&pid_, self.c_str(), nullptr, nullptr, argv, envp.data()) != 0) pid_ = -1;
  }
  ~ChildProgram() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  ChildProgram(const ChildProgram&) = delete;
  ChildProgram& operator=(const ChildProgram&) = delete;

  pid_t pid() const { return pid_; }

  // Waits at most `limit` for the child to end; true with its `status`, or
  // false (then it is killed).
  bool wait(std::chrono::milliseconds limit, int& status) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (pid_ > 0 && std::chrono::steady_clock::now() < until) {
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

 private:
  pid_t pid_ = -1;
};

}  // namespace quorvel::testing_gui
