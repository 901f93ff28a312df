// The sound servers in tests: a process run beside the test, and on the
// desktop's servers a null sink as the radio and a recording of its sink. The
// server is the one PULSE_SERVER names (./test.sh starts private ones,
// scripts/pulse_test_servers.sh).
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace quorvel::testing_sound {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

inline std::string shell_output(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buf[4096];
    std::size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
  }
  return out;
}

struct Server {
  const char* variable;
  const char* kind;  // as the device list names it
};

// Points this process, its children and pactl at the private server
// `server` names and no other. Empty when it answers, else why a test skips.
inline std::string use_server(const Server& server) {
  const char* address = std::getenv(server.variable);
  if (!address || !*address)
    return std::string(server.variable) + " is not set: no private " + server.kind + " server (./test.sh starts one)";
  setenv("PULSE_SERVER", address, 1);
  if (std::system("pactl info >/dev/null 2>&1") != 0)
    return std::string("the ") + server.kind + " server at " + address + " does not answer";
  return {};
}

// A null sink on the server, the radio: its sink takes what is sent, its
// monitor gives it back as an input. Removed again at the end.
class NullSink {
 public:
  NullSink(const std::string& name, const std::string& description) : name_(name) {
    const std::string out = shell_output("pactl load-module module-null-sink sink_name=" + name +
                                         " rate=48000 sink_properties=device.description=" + description + " 2>&1");
    if (!out.empty() && std::isdigit(static_cast<unsigned char>(out[0]))) module_ = std::atoi(out.c_str());
  }
  ~NullSink() {
    if (module_ >= 0) (void)!std::system(("pactl unload-module " + std::to_string(module_) + " >/dev/null 2>&1").c_str());
  }
  NullSink(const NullSink&) = delete;
  NullSink& operator=(const NullSink&) = delete;
  bool ok() const { return module_ >= 0; }
  const std::string& name() const { return name_; }
  std::string monitor() const { return name_ + ".monitor"; }

 private:
  std::string name_;
  int module_ = -1;
};

// A process with its standard output and error in files and, if asked, a
// pipe to its standard input (send_line writes one line and closes it).
struct Process {
  pid_t pid = -1;
  int stdinFd = -1;
  explicit Process(const std::vector<std::string>& args, const fs::path& out, const fs::path& err,
                   bool pipeStdin = false) {
    int fds[2] = {-1, -1};
    if (pipeStdin && pipe(fds) != 0) return;
    pid = fork();
    if (pid == 0) {
      if (pipeStdin) {
        dup2(fds[0], 0);
        close(fds[0]);
        close(fds[1]);
      } else {
        (void)!freopen("/dev/null", "r", stdin);
      }
      (void)!freopen(out.c_str(), "w", stdout);
      (void)!freopen(err.c_str(), "w", stderr);
      std::vector<char*> argv;
      for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execvp(argv[0], argv.data());
      _exit(127);
    }
    if (pipeStdin) {
      close(fds[0]);
      stdinFd = fds[1];
    }
  }
  ~Process() {
    if (stdinFd >= 0) close(stdinFd);
    if (pid > 0 && !done) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  }
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;
  void send_line() {
    if (stdinFd < 0) return;
    const char nl = '\n';
    (void)!write(stdinFd, &nl, 1);
    close(stdinFd);
    stdinFd = -1;
  }
  // The exit status, -1 when it did not end in time (it is then killed).
  int wait(std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (std::chrono::steady_clock::now() < deadline) {
      if (waitpid(pid, &status, WNOHANG) == pid) {
        done = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      std::this_thread::sleep_for(20ms);
    }
    return -1;
  }
  // CPU seconds it has used (user and system), from /proc.
  double cpu_seconds() const {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto close = stat.rfind(')');
    if (close == std::string::npos) return -1;
    std::istringstream fields(stat.substr(close + 2));
    std::string field;
    double ticks = 0;
    for (int i = 3; fields >> field; ++i)
      if (i == 14 || i == 15) ticks += std::stod(field);
    return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
  }
  bool done = false;
};

// Whether a stream records from the source `source` (by the server's name).
inline bool recording_from(const std::string& source) {
  std::istringstream sources(shell_output("pactl list short sources 2>/dev/null"));
  std::string index;
  for (std::string line; std::getline(sources, line);) {
    std::istringstream f(line);
    std::string i, name;
    f >> i >> name;
    if (name == source) index = i;
  }
  if (index.empty()) return false;
  std::istringstream outputs(shell_output("pactl list short source-outputs 2>/dev/null"));
  for (std::string line; std::getline(outputs, line);) {
    std::istringstream f(line);
    std::string i, src;
    f >> i >> src;
    if (src == index) return true;
  }
  return false;
}

inline bool wait_until(const std::function<bool()>& done, std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(50ms);
  }
  return true;
}

// The radio's sink recorded at 12000 Hz, as floats, from the start of the
// recording to its stop.
class Recorder {
 public:
  Recorder(const NullSink& radio, const fs::path& file)
      : file_(file),
        process_({"parec", "-d", radio.monitor(), "--raw", "--format=float32le", "--channels=1", "--rate=12000",
                  "--latency-msec=20", file.string()},
                 "/dev/null", file.string() + ".err") {
    ready_ = wait_until([&] { return recording_from(radio.monitor()); }, 10s);
  }
  bool ready() const { return ready_; }
  // Stops the recording and returns its samples.
  std::vector<float> stop() {
    std::this_thread::sleep_for(300ms);  // the last buffers on their way
    kill(process_.pid, SIGINT);
    process_.wait(10s);
    std::ifstream in(file_, std::ios::binary);
    std::vector<float> samples;
    float v;
    while (in.read(reinterpret_cast<char*>(&v), sizeof v)) samples.push_back(v);
    return samples;
  }

 private:
  fs::path file_;
  Process process_;
  bool ready_ = false;
};

inline float loudest(const std::vector<float>& samples) {
  float peak = 0.0f;
  for (float v : samples) peak = std::max(peak, std::fabs(v));
  return peak;
}

}  // namespace quorvel::testing_sound
