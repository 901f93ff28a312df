// Test helper: Hamlib's rigctld with its dummy radio (keyed by CAT) on a
// free loopback port, started by the test and stopped by its process id;
// and rigctl asking it for the PTT state, as another program sharing the
// radio would.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace quorvel {

class RigctldProcess {
 public:
  RigctldProcess() {
    // Another program may take the free port before rigctld binds it: then
    // rigctld exits, and another port is tried.
    for (int attempt = 0; attempt < 5 && !ready(); ++attempt) start();
  }
  ~RigctldProcess() { stop(); }
  RigctldProcess(const RigctldProcess&) = delete;
  RigctldProcess& operator=(const RigctldProcess&) = delete;

  // Started, still running, and accepting connections.
  bool ready() const { return alive() && accepts(); }
  int port() const { return port_; }
  std::string address() const { return "127.0.0.1:" + std::to_string(port_); }

  // Freezes it: it keeps its connections but answers nothing.
  void freeze() {
    if (pid_ > 0) ::kill(pid_, SIGSTOP);
  }
  void thaw() {
    if (pid_ > 0) ::kill(pid_, SIGCONT);
  }

  // Ends it at once (as a crash would) and waits for it to be gone.
  void stop() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

  // The PTT state as `rigctl -m 2 -r 127.0.0.1:PORT t` reads it: "0", "1",
  // or what rigctl printed instead.
  std::string rigctl_ptt() const { return rigctl("t"); }

  // What `rigctl -m 2 -r 127.0.0.1:PORT COMMAND` prints, without the last
  // line end ("F 14078000" sets the dial of the radio; its arguments are
  // the test's own, never outside input).
  std::string rigctl(const std::string& command) const {
    const std::string cmd = "rigctl -m 2 -r " + address() + " " + command + " 2>/dev/null";
    std::string out;
    if (FILE* p = ::popen(cmd.c_str(), "r")) {
      std::array<char, 256> buf{};
      while (std::fgets(buf.data(), static_cast<int>(buf.size()), p)) out += buf.data();
      ::pclose(p);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
  }

  // A loopback port nobody listens on at the moment.
  static int free_port() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return -1;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    socklen_t len = sizeof a;
    int port = -1;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
      port = ntohs(a.sin_port);
    ::close(fd);
    return port;
  }

 private:
  // Running (or frozen), not exited; the process is not reaped here.
  bool alive() const {
    if (pid_ <= 0) return false;
    siginfo_t info{};
    return ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0;
  }

  void start() {
    stop();
    port_ = free_port();
    if (port_ <= 0) return;
    const std::string port = std::to_string(port_);
    std::vector<std::string> args = {"rigctld", "-m", "1", "-P", "RIG", "-T", "127.0.0.1", "-t", port};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    if (posix_spawnp(&pid_, "rigctld", &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    // Ready once it listens on the port itself and has answered a first
    // request; given up when it has exited. Another program's listener on
    // the same port (ours then fails to bind and exits a moment later) is
    // not taken for ours, and a rigctld still starting up under load is not
    // handed to a station whose requests time out after a second.
    for (int i = 0; i < 500 && pid_ > 0; ++i) {
      if (!alive()) {
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
        return;
      }
      if (listens_itself() && answers()) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    stop();
  }

  // The socket listening on 127.0.0.1:port_ belongs to our rigctld.
  bool listens_itself() const {
    std::ifstream tcp("/proc/net/tcp");
    if (!tcp) return accepts();  // no way to tell: take the listener as ours
    char local[32];
    std::snprintf(local, sizeof local, "0100007F:%04X", port_);
    std::string line, inode;
    std::getline(tcp, line);
    while (std::getline(tcp, line)) {
      std::istringstream fields(line);
      std::string slot, here, there, state, queues, timer, retransmits, uid, timeout, node;
      fields >> slot >> here >> there >> state >> queues >> timer >> retransmits >> uid >> timeout >> node;
      if (here == local && state == "0A") inode = node;
    }
    if (inode.empty()) return false;
    const std::string socket = "socket:[" + inode + "]";
    std::error_code ec;
    for (const auto& fd : std::filesystem::directory_iterator("/proc/" + std::to_string(pid_) + "/fd", ec))
      if (std::filesystem::read_symlink(fd.path(), ec).string() == socket) return true;
    return false;
  }

  // It answers a PTT query within 10 s.
  bool answers() const {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return false;
    bool ok = connect_loopback(fd) && ::send(fd, "t\n", 2, MSG_NOSIGNAL) == 2;
    std::string reply;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (ok && reply.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 100) <= 0) continue;
      char buf[64];
      const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
      if (n <= 0) break;
      reply.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return reply.find('\n') != std::string::npos;
  }

  bool accepts() const {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return false;
    const bool ok = connect_loopback(fd);
    ::close(fd);
    return ok;
  }

  // Connects `fd` to 127.0.0.1:port_.
  bool connect_loopback(int fd) const {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<std::uint16_t>(port_));
    return ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  }

  int port_ = -1;
  pid_t pid_ = -1;
};

}  // namespace quorvel
