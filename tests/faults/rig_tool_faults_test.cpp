// jvkmodem transmit --rig with a radio that misbehaves: a serial port that
// sends garbage (which aborts Hamlib inside its serial code), and a rigctld
// that answers one byte every half second. The command ends within a bound
// with one line on standard error and status 2.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/tool_run.h"
#include "tests/rig/pty_pair.h"

// Declared here so that posix_spawn can hand the tool this process's own environment.
extern char** environ;

namespace quorvel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// What one run of the tool gave: how it ended, whether the deadline was reached, everything it
// wrote to standard error, and the wall time it took.
struct ToolResult {
  int status = -1;  // exit status; 128 + signal when killed by one
  // True only when the limit passed and the tool was killed, so status is then 128 + 9 = 137.
  bool hung = false;
  std::string err;
  double seconds = 0;
};

// Runs jvkmodem with `args`, killing it after `limit`.
ToolResult run_tool(const std::vector<std::string>& args, std::chrono::seconds limit) {
  // Named after this process's id, so that test binaries running side by side do not write into
  // one file.
  const fs::path errFile = fs::temp_directory_path() / ("quorvel_rig_tool_" + std::to_string(::getpid()));
  std::vector<char*> argv = {const_cast<char*>(JVKMODEM_PATH)};
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Standard input and output go to /dev/null; only standard error is kept, in the file read back
  // after the run.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ToolResult run;
  pid_t pid = -1;
  const auto start = Clock::now();
  const int spawned = posix_spawn(&pid, JVKMODEM_PATH, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // A failed spawn returns the defaults: status -1, not hung, no error text.
  if (spawned != 0) return run;
  int status = 0;
  // Checks every 50 ms without blocking; past the limit the tool is killed and then reaped with a
  // blocking wait, so no zombie is left.
  while (::waitpid(pid, &status, WNOHANG) == 0) {
    if (Clock::now() - start > limit) {
      run.hung = true;
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      break;
    }
    std::this_thread::sleep_for(50ms);
  }
  run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  // A tool killed by SIGKILL after the limit gives 128 + 9 = 137 here, not the expected 2.
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  run.err = read_file(errFile);
  fs::remove(errFile);
  return run;
}

// Counts newline characters, so "one line" means exactly one '\n'; a last line without one is not
// counted.
std::size_t lines(const std::string& s) { return static_cast<std::size_t>(std::count(s.begin(), s.end(), '\n')); }

TEST(RigToolFaults, APortThatSendsGarbageGivesOneLineInsteadOfAnAbort) {
  for (const char* model : {"3073", "2014"}) {
    SCOPED_TRACE(std::string("Hamlib model ") + model);
    PtyPair pty;
    if (!pty.ready()) GTEST_SKIP() << "socat could not make a pseudo-terminal pair";
    // A few megabytes of noise wait at the port, and more keep coming.
    const int far = pty.far();
    std::atomic<bool> stop{false};
    // Seed 7 makes the noise the same on every run. The 100 ms poll lets the loop see `stop` even
    // while the pseudo-terminal is full, and sending ends after about 4,000,000 bytes.
    std::thread noise([&] {
      std::mt19937 random(7);
      std::vector<char> block(4096);
      std::size_t sent = 0;
      while (!stop && sent < 4'000'000) {
        for (char& c : block) c = static_cast<char>(random());
        pollfd p{far, POLLOUT, 0};
        if (::poll(&p, 1, 100) <= 0) continue;
        const ssize_t n = ::write(far, block.data(), block.size());
        if (n > 0) sent += static_cast<std::size_t>(n);
      }
    });
    // Gives the noise a head start, so that bytes already wait at the port when the tool opens it.
    std::this_thread::sleep_for(300ms);
    const ToolResult run =
        run_tool({"transmit", "--device", "0", "--rig", std::string("hamlib:") + model + ":" + pty.near_device() + ":19200",
                  "hi"},
                 90s);
    // The thread is stopped and joined before the checks, so it never writes to the
    // pseudo-terminal after `pty` is gone.
    stop = true;
    noise.join();
    EXPECT_FALSE(run.hung) << "still running after " << run.seconds << " s";
    EXPECT_EQ(run.status, 2) << run.err;
    EXPECT_EQ(lines(run.err), 1u) << run.err;
    EXPECT_EQ(run.err.rfind("jvkmodem transmit: ", 0), 0u) << run.err;
  }
}

// A rigctld-like server on loopback that answers every connection with one
// byte every half second, for ever.
class DribblingServer {
 public:
  // Binds loopback port 0 so the kernel picks a free port, read back with getsockname. On any
  // failure port_ stays 0 and no thread starts, which the test's port check catches.
  DribblingServer() {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(listener_, 8) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
      return;
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  // The thread is joined before any descriptor is closed, because serve() still uses listener_ and
  // clients_.
  ~DribblingServer() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    for (int fd : clients_) ::close(fd);
    ::close(listener_);
  }
  int port() const { return port_; }

 private:
  void serve() {
    auto next = Clock::now();
    while (!stop_) {
      pollfd p{listener_, POLLIN, 0};
      if (::poll(&p, 1, 50) == 1) {
        const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0) clients_.push_back(fd);
      }
      // `next` advances by a fixed 500 ms, so the pace stays steady however long each pass takes.
      if (Clock::now() < next) continue;
      next += 500ms;
      // Whatever was asked, a digit at a time and never the end of a line.
      for (int fd : clients_) {
        char discard[256];
        // Reads without blocking until nothing is left, so a client's requests never fill the
        // socket buffer.
        while (::recv(fd, discard, sizeof discard, MSG_DONTWAIT) > 0) {
        }
        (void)::send(fd, "0", 1, MSG_NOSIGNAL | MSG_DONTWAIT);
      }
    }
  }
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::vector<int> clients_;
};

TEST(RigToolFaults, ARigctldThatAnswersOneByteAtATimeIsGivenUpWithOneLine) {
  DribblingServer server;
  ASSERT_GT(server.port(), 0);
  const ToolResult run =
      run_tool({"transmit", "--device", "0", "--rig", "rigctld:127.0.0.1:" + std::to_string(server.port()), "hi"}, 60s);
  EXPECT_FALSE(run.hung) << "still running after " << run.seconds << " s";
  // The tool is expected to give up after its 10 s connect bound; 30 s leaves margin without
  // nearing the 60 s kill.
  EXPECT_LT(run.seconds, 30.0);
  EXPECT_EQ(run.status, 2) << run.err;
  EXPECT_EQ(run.err,
            "jvkmodem transmit: cannot reach the radio: rigctld at 127.0.0.1:" + std::to_string(server.port()) +
                ": no answer within 10 s while connecting\n");
}

}  // namespace
}  // namespace quorvel
