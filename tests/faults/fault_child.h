// Test helpers for faults: a body run in a child process (so that a file
// size limit or dropped privileges stay there, and a hang is caught by a
// deadline instead of hanging the run), and the conditions themselves.
#pragma once

#include <linux/capability.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

namespace quorvel::faults {

// Runs `body` in a forked child. Its result (empty: everything held; else
// what went wrong) comes back through a pipe. A child that has not finished
// after `seconds` is killed and reported as hanging; one that dies is
// reported with its signal.
inline std::string run_in_child(const std::function<std::string()>& body, int seconds = 60) {
  int fds[2];
  if (::pipe(fds) != 0) return "pipe failed";
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid < 0) return "fork failed";
  if (pid == 0) {
    ::close(fds[0]);
    std::string r;
    try {
      r = body();
    } catch (const std::exception& e) {
      r = std::string("exception: ") + e.what();
    }
    std::size_t done = 0;
    while (done < r.size()) {
      const ssize_t n = ::write(fds[1], r.data() + done, r.size() - done);
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    ::_exit(0);
  }
  ::close(fds[1]);
  std::string report;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  bool hung = false;
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      hung = true;
      break;
    }
    pollfd p{fds[0], POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    char buf[4096];
    const ssize_t n = ::read(fds[0], buf, sizeof buf);
    if (n <= 0) break;
    report.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fds[0]);
  if (hung) ::kill(pid, SIGKILL);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (hung) return "hangs: no end after " + std::to_string(seconds) + " s " + report;
  if (WIFSIGNALED(status)) return "died of signal " + std::to_string(WTERMSIG(status)) + " " + report;
  return report;
}

// In a child: from now on even root is refused what the permission bits
// refuse (a read-only folder is read-only).
inline bool obey_permissions() {
  if (::geteuid() != 0) return true;
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[2]{};
  if (::syscall(SYS_capget, &header, data) != 0) return false;
  for (int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER}) {
    data[cap / 32].effective &= ~(1u << (cap % 32));
    data[cap / 32].permitted &= ~(1u << (cap % 32));
  }
  return ::syscall(SYS_capset, &header, data) == 0;
}

// In a child: files may grow to `bytes` and no further, as on a disk that
// is full; the write that reaches the limit fails instead of killing.
inline bool limit_file_size(std::uint64_t bytes) {
  ::signal(SIGXFSZ, SIG_IGN);
  rlimit r{};
  if (::getrlimit(RLIMIT_FSIZE, &r) != 0) return false;
  r.rlim_cur = bytes;
  return ::setrlimit(RLIMIT_FSIZE, &r) == 0;
}

inline bool lift_file_size_limit() {
  rlimit r{};
  if (::getrlimit(RLIMIT_FSIZE, &r) != 0) return false;
  r.rlim_cur = r.rlim_max;
  return ::setrlimit(RLIMIT_FSIZE, &r) == 0;
}

}  // namespace quorvel::faults
