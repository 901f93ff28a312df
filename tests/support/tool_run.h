// What many tests share: reading a file whole, and running the command-line
// tool with its output kept.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace quorvel {

// The whole file, or nothing when it cannot be read.
inline std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct ToolRun {
  int status = -1;  // the exit status, -1 when it did not exit
  std::string out, err;
  int signal = 0;     // the signal that ended it
  bool hung = false;  // killed at the deadline
};

#ifdef JVKMODEM_PATH
// Runs `jvkmodem ARGS` through the shell, so that ARGS may hold its own
// redirections; standard input is /dev/null unless ARGS redirects it. The
// output goes through two files in `dir`, which must exist.
inline ToolRun run_jvkmodem(const std::string& args, const std::filesystem::path& dir) {
  const std::filesystem::path out = dir / "tool.out", err = dir / "tool.err";
  // Appended piece by piece: GCC 12 warns falsely (-Warray-bounds) about the
  // same command joined with operator+ once the headers are precompiled.
  std::string cmd(JVKMODEM_PATH);
  cmd.append(" </dev/null ").append(args).append(" >").append(out.string()).append(" 2>").append(err.string());
  const int raw = std::system(cmd.c_str());
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, read_file(out), read_file(err)};
}

// The conditions run_jvkmodem_in_child gives the process.
struct ChildSetup {
  std::filesystem::path tmpdir;  // TMPDIR, when not empty
  // Standard output: empty, a pipe read here (ToolRun::out); "closed", a
  // pipe whose reader has gone; else a path opened for writing (/dev/full).
  std::string stdoutTo;
  long long fileSizeLimit = -1;      // RLIMIT_FSIZE in bytes (SIGXFSZ ignored), as on a full disk
  long long addressSpaceLimit = -1;  // RLIMIT_AS in bytes
  std::vector<std::pair<std::string, std::string>> env;  // more variables
  std::string stdinFrom = "/dev/null";
  int seconds = 120;  // then it is killed and reported as hung
};

// Runs jvkmodem with `args` directly (no shell) under `setup`; standard
// error always comes back through a pipe, which no file size limit touches.
inline ToolRun run_jvkmodem_in_child(const std::vector<std::string>& args, const ChildSetup& setup) {
  std::vector<std::string> strings{JVKMODEM_PATH};
  strings.insert(strings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : strings) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> envStrings;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    const std::string name = entry.substr(0, entry.find('='));
    bool replaced = name == "TMPDIR" && !setup.tmpdir.empty();
    for (const auto& [k, v] : setup.env) replaced = replaced || k == name;
    if (!replaced) envStrings.push_back(entry);
  }
  if (!setup.tmpdir.empty()) envStrings.push_back("TMPDIR=" + setup.tmpdir.string());
  for (const auto& [k, v] : setup.env) envStrings.push_back(k + "=" + v);
  std::vector<char*> envp;
  for (auto& e : envStrings) envp.push_back(e.data());
  envp.push_back(nullptr);

  ToolRun r;
  int outPipe[2] = {-1, -1}, errPipe[2] = {-1, -1};
  if (::pipe2(errPipe, O_CLOEXEC) != 0) return r;
  int outFd = -1;
  if (setup.stdoutTo.empty() || setup.stdoutTo == "closed") {
    if (::pipe2(outPipe, O_CLOEXEC) != 0) return r;
    outFd = outPipe[1];
    if (setup.stdoutTo == "closed") {
      ::close(outPipe[0]);  // no reader from the start: every write meets EPIPE
      outPipe[0] = -1;
    }
  } else {
    outFd = ::open(setup.stdoutTo.c_str(), O_WRONLY | O_CLOEXEC);
    if (outFd < 0) return r;
  }
  const int inFd = ::open(setup.stdinFrom.c_str(), O_RDONLY | O_CLOEXEC);
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (setup.fileSizeLimit >= 0) {
      ::signal(SIGXFSZ, SIG_IGN);  // ignored stays ignored across exec
      const rlimit limit{static_cast<rlim_t>(setup.fileSizeLimit), RLIM_INFINITY};
      if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(126);
    }
    if (setup.addressSpaceLimit >= 0) {
      const rlimit limit{static_cast<rlim_t>(setup.addressSpaceLimit), RLIM_INFINITY};
      if (::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(126);
    }
    ::signal(SIGPIPE, SIG_DFL);  // as a shell would start it
    if (::dup2(inFd, 0) < 0 || ::dup2(outFd, 1) < 0 || ::dup2(errPipe[1], 2) < 0) ::_exit(126);
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  ::close(inFd);
  ::close(outFd);
  ::close(errPipe[1]);
  if (pid < 0) {
    if (outPipe[0] >= 0) ::close(outPipe[0]);
    ::close(errPipe[0]);
    return r;
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(setup.seconds);
  int open = (outPipe[0] >= 0) + 1;
  while (open > 0) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0) {
      r.hung = true;
      ::kill(pid, SIGKILL);
      break;
    }
    pollfd p[2] = {{errPipe[0], POLLIN, 0}, {outPipe[0], POLLIN, 0}};
    if (::poll(p, 2, static_cast<int>(left)) <= 0) continue;
    for (int i = 0; i < 2; ++i) {
      if (p[i].fd < 0 || !(p[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      char buf[65536];
      const ssize_t n = ::read(p[i].fd, buf, sizeof buf);
      if (n > 0) {
        (i == 0 ? r.err : r.out).append(buf, static_cast<std::size_t>(n));
      } else {
        ::close(p[i].fd);
        (i == 0 ? errPipe[0] : outPipe[0]) = -1;
        --open;
      }
    }
  }
  if (errPipe[0] >= 0) ::close(errPipe[0]);
  if (outPipe[0] >= 0) ::close(outPipe[0]);
  int raw = 0;
  ::waitpid(pid, &raw, 0);
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  r.signal = WIFSIGNALED(raw) ? WTERMSIG(raw) : 0;
  return r;
}
#endif

}  // namespace quorvel
