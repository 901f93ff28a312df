// Test helper: a pair of connected pseudo-terminals made by socat.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace quorvel {

// Bytes written to one device come out of the other.
class PtyPair {
 public:
  using Bytes = std::vector<std::uint8_t>;
  // Makes a private temporary folder and has socat link two raw, no-echo pseudo-terminals there as
  // x1 and x2. It then checks every 10 ms, up to 500 times (about 5 s), until both links exist. If
  // spawning fails, pid_ is -1 and ready() stays false, so tests can skip.
  PtyPair() {
    char dir[] = "/tmp/quorvel-pty-XXXXXX";
    dir_ = ::mkdtemp(dir);
    const std::string a = "pty,raw,echo=0,link=" + (dir_ / "x1").string();
    const std::string b = "pty,raw,echo=0,link=" + (dir_ / "x2").string();
    std::vector<char*> argv = {const_cast<char*>("socat"),   const_cast<char*>("-d"),      const_cast<char*>("-d"),
                               const_cast<char*>(a.c_str()), const_cast<char*>(b.c_str()), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // socat's -d -d diagnostics go to stderr; descriptor 2 is pointed at /dev/null to keep them
    // out of test output.
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    if (posix_spawnp(&pid_, "socat", &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    for (int i = 0; i < 500 && pid_ > 0 && !ready(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Closes the far descriptor, then terminates and reaps socat before removing the folder. The
  // error_code overload keeps a failed removal from throwing out of the destructor.
  ~PtyPair() {
    if (reader_ >= 0) ::close(reader_);
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  bool ready() const {
    return pid_ > 0 && std::filesystem::exists(dir_ / "x1") && std::filesystem::exists(dir_ / "x2");
  }
  // The device our station opens, and the far end the test reads from.
  std::string near_device() const { return std::filesystem::canonical(dir_ / "x1").string(); }
  // Opens x2 once, on first use. O_NONBLOCK lets read_far poll without blocking, O_NOCTTY keeps it
  // from becoming a controlling terminal, and raw mode passes every byte untranslated.
  int far() {
    if (reader_ < 0) {
      reader_ = ::open(std::filesystem::canonical(dir_ / "x2").c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
      termios t{};
      ::tcgetattr(reader_, &t);
      ::cfmakeraw(&t);
      ::tcsetattr(reader_, TCSANOW, &t);
    }
    return reader_;
  }
  // Reads what arrives until `count` bytes came, or nothing more arrives.
  Bytes read_far(std::size_t count) {
    Bytes out;
    const int fd = far();
    // A count of 0 means drain: each poll waits only 50 ms and the first silence ends it.
    // Otherwise each poll waits up to 3 s. A single read can bring more than count bytes, and all
    // of them are returned.
    const int waitMs = count == 0 ? 50 : 3000;
    while (out.size() < count || count == 0) {
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, waitMs) <= 0) break;
      std::uint8_t buf[256];
      const ssize_t n = ::read(fd, buf, sizeof buf);
      if (n <= 0) break;
      out.insert(out.end(), buf, buf + n);
    }
    return out;
  }

 private:
  std::filesystem::path dir_;
  pid_t pid_ = -1;
  int reader_ = -1;
};

}  // namespace quorvel
