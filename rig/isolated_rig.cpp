/*
 * Keeps the radio's serial line or Hamlib connection in a spawned helper process and talks to it
 * over a Unix stream socket that is the helper's standard input, one encoded request and one
 * answer at a time. RigProcess owns the process, the socket and the read buffer: start spawns the
 * helper, call sends a request and polls for the answer until a deadline, and finish asks the
 * helper to close before reaping it. After a successful open, watch starts a thread that waits for
 * the connection to hang up and then runs the lost callback once. Both wrappers pass a callback
 * that spawns a second helper with --release, so the radio is released even when the first helper
 * died. IsolatedHamlibRig can also give the helper a packet socket as standard output and reads
 * dial readings from it on a thread of its own.
 */
#include "rig/isolated_rig.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "rig/hamlib_rig.h"

// The current environment, handed unchanged to each spawned helper.
extern char** environ;

namespace quorvel {

using rigwire::Fields;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

namespace {

#ifndef QUORVEL_RIG_INSTALLED
// Last choice of find_rig_helper, returned without checking that it exists; a build can define its
// own.
#define QUORVEL_RIG_INSTALLED "/usr/local/libexec/quorvel/quorvel-rig"
#endif
#ifndef QUORVEL_RIG_FROM_BIN
// Joined to the running program's folder and normalized: a program in /usr/bin gives
// /usr/libexec/quorvel/quorvel-rig.
#define QUORVEL_RIG_FROM_BIN "../libexec/quorvel/quorvel-rig"
#endif

// Clamped at zero, so a passed deadline gives 0, which callers treat as time up instead of handing
// poll a negative (endless) timeout.
int left_ms(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

// Whole seconds only for exact multiples of 1000: 10000 ms gives "10 s", 2500 ms gives "2500 ms".
std::string seconds_text(milliseconds d) {
  const long ms = static_cast<long>(d.count());
  if (ms % 1000 == 0) return std::to_string(ms / 1000) + " s";
  return std::to_string(ms) + " ms";
}

// Waits for the process to end and forgets it, on a thread of its own when
// it has not ended within a moment (a process in the middle of a device
// operation ends only when that operation does).
void reap_pid(pid_t pid) {
  // Up to 60 tries 5 ms apart, about 0.3 s; a waitpid error other than EINTR (no such child) also
  // ends the wait.
  for (int i = 0; i < 60; ++i) {
    const pid_t r = ::waitpid(pid, nullptr, WNOHANG);
    if (r == pid || (r < 0 && errno != EINTR)) return;
    std::this_thread::sleep_for(milliseconds(5));
  }
  // The detached thread blocks until the child ends so it does not stay a zombie.
  std::thread([pid] {
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
  }).detach();
}

// Starts `program` with `args`, its standard input the socket `childEnd`,
// its output discarded, in a session of its own (so that the terminal's
// Ctrl-C reaches the program, which releases the radio in order, and not
// the helper), with default signal handling and no blocked signals.
pid_t spawn_helper(const std::string& program, const std::vector<std::string>& args, int childEnd,
                   std::string& error, int dialFd = -1) {
  // argv[0] is the program path; the pointers refer into `program` and `args`, which outlive the
  // spawn, and the list ends with the null entry exec needs.
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attr);
  // The socket becomes the child's standard input; the parent closes its own copy of this end
  // after spawning.
  posix_spawn_file_actions_adddup2(&actions, childEnd, 0);
  if (dialFd >= 0)
    posix_spawn_file_actions_adddup2(&actions, dialFd, 1);
  else
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  // All signals back to default and none blocked, so dispositions or masks this process set (such
  // as an ignored SIGPIPE) do not reach the helper.
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSID);
  pid_t pid = -1;
  const int rc = ::posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(), environ);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawn reports failure as its return value, not through errno, hence strerror(rc).
  if (rc != 0) {
    error = "cannot start the rig-control helper " + program + ": " + std::strerror(rc);
    return -1;
  }
  return pid;
}

// MSG_NOSIGNAL makes a vanished helper give an error instead of SIGPIPE; a full socket waits in
// poll for room, and the send fails once the deadline has passed.
bool send_all(int fd, const std::string& bytes, Clock::time_point deadline) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return false;
    pollfd p{fd, POLLOUT, 0};
    const int left = left_ms(deadline);
    if (left == 0) return false;
    (void)::poll(&p, 1, left);
  }
  return true;
}

}  // namespace

// Returns the first executable of three places: program /opt/q/bin/quorvel tries
// /opt/q/bin/quorvel-rig, then /opt/q/libexec/quorvel/quorvel-rig, then QUORVEL_RIG_INSTALLED
// unchecked.
std::string find_rig_helper(const std::filesystem::path& program) {
  const std::filesystem::path folder = program.parent_path();
  const std::filesystem::path beside = folder / "quorvel-rig";
  if (::access(beside.c_str(), X_OK) == 0) return beside.string();
  // Installed under any prefix (a package under /usr, cmake --install
  // --prefix ~/.local): the same path from the program's folder.
  const std::filesystem::path installed = (folder / QUORVEL_RIG_FROM_BIN).lexically_normal();
  if (::access(installed.c_str(), X_OK) == 0) return installed.string();
  return QUORVEL_RIG_INSTALLED;
}

std::string find_rig_helper() {
  std::error_code ec;
  // /proc/self/exe links to the running program on Linux; when it cannot be read, the installed
  // path is used.
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string(QUORVEL_RIG_INSTALLED) : find_rig_helper(self);
}

// ---- RigProcess ----

RigProcess::~RigProcess() {
  // The watcher is stopped before the kill, so that ending the helper here does not reach lost()
  // and start a release helper.
  stop_watching();
  if (pid_ > 0) kill_and_reap();
  if (fd_ >= 0) ::close(fd_);
}

bool RigProcess::start(const std::string& program, std::string& error, int dialFd) {
  int fds[2];
  // SOCK_CLOEXEC keeps both ends out of other spawned processes; the child's end still reaches the
  // helper because dup2 onto descriptor 0 clears close-on-exec.
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
    error = std::string("cannot start the rig-control helper: ") + std::strerror(errno);
    return false;
  }
  pid_ = spawn_helper(program, {}, fds[1], error, dialFd);
  ::close(fds[1]);
  // The parent keeps only fds[0]; on failure that is closed too and fd_ stays -1.
  if (pid_ < 0) {
    ::close(fds[0]);
    return false;
  }
  fd_ = fds[0];
  return true;
}

// After SIGKILL pid_ is -1, so call() from then on answers Ended without touching the process.
void RigProcess::kill_and_reap() {
  ::kill(pid_, SIGKILL);
  reap_pid(pid_);
  pid_ = -1;
}

// The helper closed its end: it is ending (within half a second, or it is
// killed). Its status says how.
void RigProcess::reap() {
  if (pid_ <= 0) return;
  int status = 0;
  pid_t r = 0;
  // Up to 100 tries 5 ms apart, the half second above; r stays 0 when the helper has not ended by
  // then.
  for (int i = 0; i < 100; ++i) {
    r = ::waitpid(pid_, &status, WNOHANG);
    if (r != 0) break;
    std::this_thread::sleep_for(milliseconds(5));
  }
  // A signal gives "crashed (signal 6, Aborted)", the name only when sigdescr_np knows it; a
  // normal exit "ended (status 3)"; anything else, including no status yet, "broke off the
  // conversation".
  if (r == pid_ && WIFSIGNALED(status)) {
    const int sig = WTERMSIG(status);
    const char* name = ::sigdescr_np(sig);
    how_ = "crashed (signal " + std::to_string(sig) + (name ? std::string(", ") + name : std::string()) + ")";
  } else if (r == pid_ && WIFEXITED(status)) {
    how_ = "ended (status " + std::to_string(WEXITSTATUS(status)) + ")";
  } else {
    how_ = "broke off the conversation";
  }
  // ECHILD means there is no child left to wait for; a helper still there after half a second is
  // killed.
  if (r == pid_ || (r < 0 && errno == ECHILD)) {
    pid_ = -1;  // gone (or reaped by a SIGCHLD set to be ignored)
  } else {
    kill_and_reap();
  }
}

void RigProcess::lost() {
  // exchange lets onLost_ run at most once even when call() and the watcher thread both notice the
  // end; watch() clears the flag.
  if (onLost_ && !lostHandled_.exchange(true)) onLost_();
}

RigProcess::Result RigProcess::call(const Fields& request, Fields& answer, milliseconds deadline) {
  // A helper never started, killed or finished answers Ended at once, keeping any earlier how_
  // text.
  if (pid_ <= 0 || fd_ < 0) {
    if (how_.empty()) how_ = "is not running";
    return Result::Ended;
  }
  const auto until = Clock::now() + deadline;
  auto ended = [&] {
    reap();
    lost();
    return Result::Ended;
  };
  // A failed send with time left means the socket broke and the helper is reaped; with no time
  // left it is taken as stuck and killed (NoAnswer). Both start the release through lost().
  if (!send_all(fd_, rigwire::encode(request), until)) {
    if (left_ms(until) > 0) return ended();
    kill_and_reap();
    lost();
    return Result::NoAnswer;
  }
  char chunk[4096];
  for (;;) {
    // buffer_ may already hold the answer from earlier reads, so it is tried before waiting on the
    // socket.
    switch (rigwire::take(buffer_, answer)) {
      case rigwire::Take::Whole: return Result::Answered;
      // Bytes that cannot be an answer end the conversation; the helper is killed, since it may
      // still be running.
      case rigwire::Take::Damaged: {
        kill_and_reap();
        how_ = "broke off the conversation";
        lost();
        return Result::Ended;
      }
      case rigwire::Take::Incomplete: break;
    }
    const int left = left_ms(until);
    if (left == 0) {
      kill_and_reap();
      lost();
      return Result::NoAnswer;
    }
    pollfd p{fd_, POLLIN, 0};
    const int n = ::poll(&p, 1, left);
    // EINTR or a timeout loops back, where the deadline check decides; any other poll error counts
    // as the end.
    if (n < 0 && errno != EINTR) return ended();
    if (n <= 0) continue;
    const ssize_t got = ::recv(fd_, chunk, sizeof chunk, MSG_DONTWAIT);
    if (got < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
    // recv returning 0 is the helper closing its end.
    if (got <= 0) return ended();
    buffer_.append(chunk, static_cast<std::size_t>(got));
  }
}

// lostHandled_ is cleared so the new callback can run once; without an open socket or a stop pipe
// no thread runs and only call() notices an end.
void RigProcess::watch(std::function<void()> onLost) {
  stop_watching();
  onLost_ = std::move(onLost);
  lostHandled_ = false;
  if (fd_ < 0 || ::pipe2(stopPipe_, O_CLOEXEC) != 0) return;
  const int fd = fd_;
  const int stop = stopPipe_[0];
  watcher_ = std::thread([this, fd, stop] {
    for (;;) {
      // Only the end of the connection: answers are read by call().
      pollfd p[2] = {{fd, POLLRDHUP, 0}, {stop, POLLIN, 0}};
      // POLLRDHUP reports the peer closing without consuming data, so answers waiting for call()
      // stay in the socket; the stop pipe's read end wakes the thread for stop_watching.
      const int n = ::poll(p, 2, -1);
      if (n < 0 && errno == EINTR) continue;
      // An error or a byte on the stop pipe ends the thread without lost().
      if (n < 0 || p[1].revents) return;
      if (p[0].revents) {
        lost();
        return;
      }
    }
  });
}

void RigProcess::stop_watching() {
  if (watcher_.joinable()) {
    const char byte = 1;
    // One byte wakes the poll; the join comes before the pipe closes, so the thread never polls a
    // closed descriptor.
    [[maybe_unused]] const ssize_t n = ::write(stopPipe_[1], &byte, 1);
    watcher_.join();
  }
  // Both ends reset to -1 so a later watch() can make a fresh pipe.
  for (int& fd : stopPipe_) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
}

bool RigProcess::finish(milliseconds deadline, Fields& answer) {
  // The helper ends after answering: that end was asked for.
  stop_watching();
  // The watcher is already stopped, so the helper ending after its answer is not taken as lost;
  // lost() still runs at most once if this fails.
  const Result r = call({rigwire::kClose}, answer, deadline);
  if (r != Result::Answered) {
    lost();
    return false;
  }
  ::close(fd_);
  fd_ = -1;
  if (pid_ > 0) reap_pid(pid_);
  pid_ = -1;
  return true;
}

// Fire and forget: failures return silently, the request goes out with a one-second deadline and
// its result is ignored, and a detached thread reaps the helper.
void start_release_helper(const std::string& program, const Fields& request) {
  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return;
  std::string error;
  const pid_t pid = spawn_helper(program, {"--release"}, fds[1], error);
  ::close(fds[1]);
  if (pid > 0) {
    (void)send_all(fds[0], rigwire::encode(request), Clock::now() + milliseconds(1000));
    std::thread([pid] {
      while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
      }
    }).detach();
  }
  ::close(fds[0]);
}

// ---- IsolatedHamlibRig ----

IsolatedHamlibRig::IsolatedHamlibRig(std::string helper, RigDeadlines deadlines)
    : helper_(std::move(helper)), deadlines_(deadlines) {}

IsolatedHamlibRig::~IsolatedHamlibRig() { close(); }

std::vector<RigModel> IsolatedHamlibRig::models() { return hamlib_models(); }

bool IsolatedHamlibRig::open(const HamlibSettings& settings) {
  // Any open helper is released first; on each failure error_ begins with `where`, and the local
  // RigProcess's destructor ends any helper left running.
  close();
  error_.clear();
  const std::string where = describe_hamlib(settings);
  // The dial channel, when someone listens: one packet per reading.
  int dial[2] = {-1, -1};
  bool listening = false;
  {
    std::lock_guard lock(listenerMutex_);
    // The listener is read under its mutex because set_dial_listener may replace it; the dial
    // socket is made only when someone listens.
    listening = static_cast<bool>(listener_);
  }
  // SOCK_SEQPACKET keeps message boundaries, so each recv in the reader gets one reading; without
  // the pair the helper runs with no dial channel.
  if (listening && ::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, dial) != 0) dial[0] = dial[1] = -1;
  auto process = std::make_unique<RigProcess>();
  std::string why;
  const bool started = process->start(helper_, why, dial[1]);
  // The parent's copy of the helper's end is closed at once, so the reader sees the channel end
  // when the helper goes.
  if (dial[1] >= 0) ::close(dial[1]);
  const auto fail = [&] {
    if (dial[0] >= 0) ::close(dial[0]);
    return false;
  };
  if (!started) {
    error_ = where + ": " + why;
    return fail();
  }
  Fields request = {rigwire::kOpenHamlib};
  rigwire::put(request, settings);
  Fields answer;
  switch (process->call(request, answer, deadlines_.open)) {
    case RigProcess::Result::NoAnswer:
      error_ = where + ": no answer within " + seconds_text(deadlines_.open) + " while connecting";
      return fail();
    case RigProcess::Result::Ended:
      error_ = where + ": Hamlib " + process->how() + " while connecting";
      return fail();
    case RigProcess::Result::Answered: break;
  }
  // A refusal's second field, when present, is the helper's own message and stands alone in
  // error_.
  if (answer[0] != rigwire::kOk) {
    error_ = answer.size() > 1 ? answer[1] : where + ": the rig-control helper refused the settings";
    Fields ignored;
    (void)process->finish(deadlines_.close, ignored);
    return fail();
  }
  // From here the radio may be keyed: a helper that ends is followed by one
  // that releases.
  Fields release = {rigwire::kReleaseHamlib};
  // The lambda captures copies of the helper path and release request, not this, so the watcher
  // thread reads nothing the window thread changes.
  rigwire::put(release, settings);
  process->watch([helper = helper_, release] { start_release_helper(helper, release); });
  process_ = std::move(process);
  settings_ = settings;
  where_ = where;
  if (dial[0] >= 0) start_dial_reader(dial[0]);
  return true;
}

// After NoAnswer or Ended the helper is already killed or gone and lost() has started the release;
// dropping process_ makes is_open() false.
void IsolatedHamlibRig::give_up(RigProcess::Result r, const std::string& doing) {
  if (r == RigProcess::Result::NoAnswer)
    error_ = where_ + ": " + doing + " failed: no answer within " + seconds_text(deadlines_.act);
  else
    error_ = where_ + ": " + doing + " failed: Hamlib " + process_->how();
  process_.reset();
  stop_dial_reader();
}

void IsolatedHamlibRig::set_dial_listener(DialListener listener) {
  std::lock_guard lock(listenerMutex_);
  listener_ = std::move(listener);
}

// The listener runs with listenerMutex_ held, from the reader thread or from the thread stopping
// the reader.
void IsolatedHamlibRig::tell(std::optional<double> frequencyMhz, std::string_view mode) {
  std::lock_guard lock(listenerMutex_);
  if (listener_) listener_(frequencyMhz, mode);
}

void IsolatedHamlibRig::start_dial_reader(int fd) {
  // Without a stop pipe the reader could never be stopped, so the channel is closed and no
  // readings come.
  if (::pipe2(dialStop_, O_CLOEXEC) != 0) {
    ::close(fd);
    return;
  }
  dialFd_ = fd;
  const int stop = dialStop_[0];
  dialReader_ = std::thread([this, fd, stop] {
    char packet[1024];
    for (;;) {
      pollfd p[2] = {{fd, POLLIN, 0}, {stop, POLLIN, 0}};
      const int n = ::poll(p, 2, -1);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 || p[1].revents) return;
      const ssize_t got = ::recv(fd, packet, sizeof packet, MSG_DONTWAIT);
      if (got < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
      if (got <= 0) return;  // the helper has gone; the window thread hears of it
      std::string bytes(packet, static_cast<std::size_t>(got));
      Fields f;
      // Each packet is decoded alone; only a whole three-field dial message counts.
      if (rigwire::take(bytes, f) != rigwire::Take::Whole || f.size() != 3 || f[0] != rigwire::kDial) continue;
      char* end = nullptr;
      // Hertz as text, fully parsed and within (0, 1e12]: "14074000" reaches the listener as
      // 14.074 MHz.
      const double hz = std::strtod(f[1].c_str(), &end);
      if (end == f[1].c_str() || *end != '\0' || !(hz > 0) || hz > 1e12) continue;
      tell(hz / 1e6, f[2]);
    }
  });
}

void IsolatedHamlibRig::stop_dial_reader() {
  if (!dialReader_.joinable()) return;
  const char byte = 1;
  [[maybe_unused]] const ssize_t n = ::write(dialStop_[1], &byte, 1);
  dialReader_.join();
  // The descriptors are closed only after the join, so the thread never polls a closed one.
  for (int* fd : {&dialFd_, &dialStop_[0], &dialStop_[1]}) {
    if (*fd >= 0) ::close(*fd);
    *fd = -1;
  }
  tell(std::nullopt, {});
}

bool IsolatedHamlibRig::set_ptt(bool on) {
  if (!process_) {
    error_ = "no radio is open";
    return false;
  }
  Fields answer;
  // A call without an answer closes the port through give_up; a refusal leaves it open with a
  // message in error_.
  const RigProcess::Result r = process_->call({rigwire::kPtt, on ? "1" : "0"}, answer, deadlines_.act);
  if (r != RigProcess::Result::Answered) {
    give_up(r, on ? "keying the radio" : "releasing the radio");
    return false;
  }
  if (answer[0] == rigwire::kOk) {
    error_.clear();
    return true;
  }
  error_ = answer.size() > 1 ? answer[1] : where_ + ": the rig-control helper refused the request";
  return false;
}

void IsolatedHamlibRig::close() {
  if (!process_) return;
  Fields answer;
  if (process_->finish(deadlines_.close, answer)) {
    if (answer.size() > 1) error_ = answer[1];
  } else {
    // how_ is empty after a timeout, since a killed helper is not reaped for a status; otherwise
    // it says how the helper ended.
    error_ = where_ + ": releasing the radio failed: " +
             (process_->how().empty() ? "no answer within " + seconds_text(deadlines_.close)
                                      : "Hamlib " + process_->how());
  }
  process_.reset();
  where_.clear();
  // Stopped after process_ is gone, so the listener hears there is no reading.
  stop_dial_reader();
}

// ---- IsolatedSerialLine ----

IsolatedSerialLine::IsolatedSerialLine(std::string helper, RigDeadlines deadlines)
    : helper_(std::move(helper)), deadlines_(deadlines) {}

IsolatedSerialLine::~IsolatedSerialLine() { close(); }

bool IsolatedSerialLine::open(const SerialSettings& settings) {
  close();
  // Failures here leave no message; the caller only gets false.
  if (!valid_serial_settings(settings)) return false;
  auto process = std::make_unique<RigProcess>();
  std::string why;
  if (!process->start(helper_, why)) return false;
  Fields request = {rigwire::kOpenSerial};
  rigwire::put(request, settings);
  Fields answer;
  // answer[0] is read only after Answered; other results have already killed or reaped the helper.
  if (process->call(request, answer, deadlines_.open) != RigProcess::Result::Answered || answer[0] != rigwire::kOk)
    return false;
  note_ = answer.size() > 1 ? answer[1] : std::string();
  settings_ = settings;
  // A fresh helper has no release command yet, so the next set_release_command sends it again.
  releaseCommand_.clear();
  {
    std::lock_guard lock(*releaseMutex_);
    *releaseRequest_ = {rigwire::kReleaseSerial};
    rigwire::put(*releaseRequest_, settings);
    // The last, empty field is the place set_release_command fills with the command.
    releaseRequest_->emplace_back();
  }
  // The callback holds shared pointers, not this, and copies the request under the mutex, so it
  // gets the latest command and its storage outlives this object.
  process->watch([helper = helper_, mutex = releaseMutex_, request = releaseRequest_] {
    Fields copy;
    {
      std::lock_guard lock(*mutex);
      copy = *request;
    }
    start_release_helper(helper, copy);
  });
  process_ = std::move(process);
  return true;
}

void IsolatedSerialLine::close() {
  if (!process_) return;
  Fields answer;
  (void)process_->finish(deadlines_.close, answer);
  process_.reset();
  note_.clear();
}

// Any result but Answered drops the helper; call() has by then run the release through lost() when
// watch() was set.
bool IsolatedSerialLine::ask(const Fields& request, Fields& answer) {
  if (!process_) return false;
  if (process_->call(request, answer, deadlines_.act) == RigProcess::Result::Answered) return true;
  process_.reset();
  note_.clear();
  return false;
}

// The field is built from pointer and count, so zero bytes go through unchanged.
bool IsolatedSerialLine::write(const std::uint8_t* bytes, std::size_t count) {
  Fields answer;
  return ask({rigwire::kWrite, std::string(reinterpret_cast<const char*>(bytes), count)}, answer) &&
         answer[0] == rigwire::kOk;
}

// "done", "unsupported", anything else Failed, as is a helper that could not answer.
LineControl IsolatedSerialLine::line(const char* which, bool on) {
  Fields answer;
  if (!ask({which, on ? "1" : "0"}, answer)) return LineControl::Failed;
  if (answer[0] == "done") return LineControl::Done;
  if (answer[0] == "unsupported") return LineControl::Unsupported;
  return LineControl::Failed;
}

LineControl IsolatedSerialLine::set_dtr(bool on) { return line(rigwire::kDtr, on); }
LineControl IsolatedSerialLine::set_rts(bool on) { return line(rigwire::kRts, on); }

void IsolatedSerialLine::set_release_command(const std::vector<std::uint8_t>& bytes) {
  if (!process_) return;
  std::string command(bytes.begin(), bytes.end());
  // Only a changed command costs a request; when ask fails the line is closed and the stored
  // command left as it was.
  if (command == releaseCommand_) return;
  Fields answer;
  if (!ask({rigwire::kReleaseCommand, command}, answer)) return;
  releaseCommand_ = command;
  std::lock_guard lock(*releaseMutex_);
  // The shared release request's last field takes the command, so a release helper started later
  // gets it too.
  if (!releaseRequest_->empty()) releaseRequest_->back() = command;
}

}  // namespace quorvel
