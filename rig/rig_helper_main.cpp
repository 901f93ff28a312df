// quorvel-rig: the rig-control helper of quorvel and jvkmodem. It holds the
// connection to the radio (the serial port that keys it, or the Hamlib
// connection) on behalf of the program that started it, and carries out
// its requests one at a time (rig_wire.h). Its standard input is a socket
// to that program.
//
// It exists so that the radio is released whatever happens to the program:
// when the program ends without closing the connection (a kill, a crash,
// the out-of-memory killer) the socket reaches its end, or the helper finds
// itself adopted by another parent, and it releases the radio at once (PTT
// off through Hamlib, the release command written to the serial port, DTR
// and RTS lowered), closes the port and ends. A library that crashes or
// hangs here takes only this process down; the program reports it.
//
// Terminal signals (Ctrl-C, Ctrl-\, a hang-up) are meant for the program,
// which then closes the connection in order: they are ignored here. SIGTERM
// releases the radio and ends. A release that takes more than five seconds
// is cut short by the end of the process; the kernel closes the port then,
// which drops DTR and RTS (the port is held with HUPCL).
//
// "quorvel-rig --release" reads one release request (kReleaseSerial or
// kReleaseHamlib), opens the radio, releases it and ends, within 15 s.
//
// The dial: when its standard output is a socket, the helper reads the
// frequency and mode of a radio opened through Hamlib every two seconds, on
// a thread of its own, and writes each new reading there as one message
// (kDial). A radio on the direct route is read between the requests; a
// rigctld over a second connection of its own. Hamlib is called under one
// lock (it is not safe from two threads at once), so a keying request waits
// at most for the reading under way.
// A reading that fails is not written; the next try waits twice as long, up
// to half a minute.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "rig/hamlib_rig.h"
#include "rig/rig_wire.h"
#include "rig/termios_serial_line.h"

namespace quorvel {
namespace {

using rigwire::Fields;

volatile std::sig_atomic_t gStop = 0;
extern "C" void on_term(int) { gStop = 1; }

constexpr int kChannel = 0;            // standard input: the socket to the program
constexpr int kDialChannel = 1;        // standard output: the dial readings, when a socket
constexpr unsigned kReleaseSeconds = 5;
constexpr unsigned kReleaseOnceSeconds = 15;

bool send_all(const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::send(kChannel, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      return false;
    }
  }
  return true;
}

const char* line_answer(LineControl c) {
  switch (c) {
    case LineControl::Done: return "done";
    case LineControl::Unsupported: return "unsupported";
    case LineControl::Failed: return "failed";
  }
  return "failed";
}

bool flag(const Fields& q, bool& on) {
  if (q.size() != 2 || (q[1] != "0" && q[1] != "1")) return false;
  on = q[1] == "1";
  return true;
}

bool is_socket(int fd) {
  struct stat st {};
  return ::fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode);
}

// Reads the dial every two seconds (longer after failures) on a thread of
// its own and writes each reading that differs from the last one written.
class DialPoller {
 public:
  using Read = std::function<std::optional<DialReading>()>;
  ~DialPoller() { stop(); }

  void start(Read read) {
    stop();
    stopping_ = false;
    thread_ = std::thread([this, read = std::move(read)] { run(read); });
  }
  // Waits for a reading in progress to end.
  void stop() {
    if (!thread_.joinable()) return;
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }

 private:
  void run(const Read& read) {
    using namespace std::chrono_literals;
    constexpr auto kPeriod = 2s;
    constexpr auto kLongest = 30s;
    auto wait = std::chrono::milliseconds(0);
    std::optional<DialReading> written;
    for (;;) {
      {
        std::unique_lock lock(mutex_);
        if (wake_.wait_for(lock, wait, [this] { return stopping_; })) return;
      }
      const std::optional<DialReading> now = read();
      if (!now) {
        wait = std::min<std::chrono::milliseconds>(std::max<std::chrono::milliseconds>(wait * 2, kPeriod), kLongest);
        continue;
      }
      wait = kPeriod;
      if (now == written) continue;
      char hz[32];
      std::snprintf(hz, sizeof hz, "%.0f", now->hz);
      const std::string message = rigwire::encode({rigwire::kDial, hz, now->mode});
      // One message per packet; a program that does not read is skipped.
      if (::send(kDialChannel, message.data(), message.size(), MSG_NOSIGNAL | MSG_DONTWAIT) ==
          static_cast<ssize_t>(message.size()))
        written = now;
    }
  }

  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
};

class Helper {
 public:
  // The program is gone or asked nothing more: the radio is released, the
  // port closed, and the process ends.
  [[noreturn]] void release_and_end() {
    ::alarm(kReleaseSeconds);
    release();
    ::_exit(0);
  }

  void release() {
    std::lock_guard lock(rigMutex_);
    if (rig_.is_open()) {
      (void)rig_.set_ptt(false);
      rig_.close();
    }
    if (line_.is_open()) {
      if (!releaseCommand_.empty())
        (void)line_.write(reinterpret_cast<const std::uint8_t*>(releaseCommand_.data()), releaseCommand_.size());
      (void)line_.set_dtr(false);
      (void)line_.set_rts(false);
      line_.close();
    }
  }

  Fields handle(const Fields& q) {
    const std::string& verb = q[0];
    std::size_t at = 1;
    bool on = false;
    if (verb == rigwire::kOpenSerial) {
      SerialSettings s;
      if (!rigwire::get(q, at, s)) return {rigwire::kFail, "damaged request"};
      close_all();
      if (!line_.open(s)) return {rigwire::kFail, ""};
      return {rigwire::kOk, line_.open_note()};
    }
    if (verb == rigwire::kOpenHamlib) {
      HamlibSettings s;
      if (!rigwire::get(q, at, s)) return {rigwire::kFail, "damaged request"};
      close_all();
      std::lock_guard lock(rigMutex_);
      if (!rig_.open(s)) return {rigwire::kFail, rig_.last_error()};
      if (is_socket(kDialChannel)) start_dial(s);
      return {rigwire::kOk};
    }
    if (verb == rigwire::kWrite && q.size() == 2) {
      const bool ok = line_.write(reinterpret_cast<const std::uint8_t*>(q[1].data()), q[1].size());
      return {ok ? rigwire::kOk : rigwire::kFail};
    }
    if (verb == rigwire::kDtr && flag(q, on)) return {line_answer(line_.set_dtr(on))};
    if (verb == rigwire::kRts && flag(q, on)) return {line_answer(line_.set_rts(on))};
    if (verb == rigwire::kReleaseCommand && q.size() == 2) {
      releaseCommand_ = q[1];
      return {rigwire::kOk};
    }
    if (verb == rigwire::kPtt && flag(q, on)) {
      std::lock_guard lock(rigMutex_);
      if (rig_.set_ptt(on)) return {rigwire::kOk};
      return {rigwire::kFail, rig_.last_error()};
    }
    if (verb == rigwire::kClose) {
      // The dial is not read any more (the process ends right after the
      // answer, whatever a reading in progress still waits for).
      std::lock_guard lock(rigMutex_);
      rig_.close();
      const std::string error = rig_.last_error();
      line_.close();
      return {rigwire::kOk, error};
    }
    return {rigwire::kFail, "unknown request " + verb};
  }

  // A fresh helper's one job: open the radio as the program had it, release
  // it, close it. The port may still be held for a moment by the helper
  // that was ended before this one, so the opening is tried for 2 s.
  int release_once(const Fields& q) {
    std::size_t at = 1;
    if (q[0] == rigwire::kReleaseSerial) {
      SerialSettings s;
      if (!rigwire::get(q, at, s) || at + 1 != q.size()) return 2;
      releaseCommand_ = q[at];
      if (!retry([&] { return line_.open(s); })) return 1;
    } else if (q[0] == rigwire::kReleaseHamlib) {
      HamlibSettings s;
      if (!rigwire::get(q, at, s)) return 2;
      if (!retry([&] { return rig_.open(s); })) return 1;
    } else {
      return 2;
    }
    release();
    return 0;
  }

 private:
  template <typename F>
  static bool retry(F open) {
    for (int i = 0; i < 20; ++i) {
      if (open()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }

  void close_all() {
    dial_.stop();
    std::lock_guard lock(rigMutex_);
    rig_.close();
    line_.close();
    releaseCommand_.clear();
  }

  // A radio on the direct route is read through the one connection, between
  // the requests; a rigctld through a connection of the reading thread's
  // own, opened again after a failed reading. Hamlib is not safe to call
  // from two threads at once even on two connections (its debug messages go
  // through buffers shared by all), so every call holds the one lock.
  void start_dial(const HamlibSettings& s) {
    if (s.route == HamlibRoute::Direct) {
      dial_.start([this]() -> std::optional<DialReading> {
        std::lock_guard lock(rigMutex_);
        return rig_.read_dial();
      });
      return;
    }
    dial_.start([this, s, own = std::make_shared<HamlibRig>()]() -> std::optional<DialReading> {
      std::lock_guard lock(rigMutex_);
      if (!own->is_open() && !own->open(s)) return std::nullopt;
      std::optional<DialReading> d = own->read_dial();
      if (!d) own->close();
      return d;
    });
  }

  TermiosSerialLine line_;
  HamlibRig rig_;
  std::mutex rigMutex_;  // every Hamlib call: rig_, and the dial's own connection
  DialPoller dial_;
  std::string releaseCommand_;
};

int serve() {
  Helper helper;
  const pid_t parent = ::getppid();
  std::string buffer;
  char chunk[65536];
  for (;;) {
    // Adopted by another process: the program is gone, even if something
    // it started still holds the other end of the socket.
    if (gStop || ::getppid() != parent) helper.release_and_end();
    pollfd p{kChannel, POLLIN | POLLRDHUP, 0};
    const int n = ::poll(&p, 1, 200);
    if (n < 0 && errno != EINTR) helper.release_and_end();
    if (n <= 0) continue;
    // What the program asked just before it went is not carried out.
    if (p.revents & (POLLHUP | POLLRDHUP | POLLERR | POLLNVAL)) helper.release_and_end();
    const ssize_t got = ::recv(kChannel, chunk, sizeof chunk, 0);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (got <= 0) helper.release_and_end();
    buffer.append(chunk, static_cast<std::size_t>(got));
    Fields request;
    for (;;) {
      const rigwire::Take t = rigwire::take(buffer, request);
      if (t == rigwire::Take::Incomplete) break;
      if (t == rigwire::Take::Damaged) helper.release_and_end();
      const Fields answer = helper.handle(request);
      if (!send_all(rigwire::encode(answer))) helper.release_and_end();
      // Ends at once: the dial's thread may be waiting for a radio.
      if (request[0] == rigwire::kClose) ::_exit(0);
    }
  }
}

int release_once() {
  ::alarm(kReleaseOnceSeconds);
  Helper helper;
  std::string buffer;
  char chunk[4096];
  Fields request;
  for (;;) {
    const ssize_t got = ::recv(kChannel, chunk, sizeof chunk, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return 2;
    buffer.append(chunk, static_cast<std::size_t>(got));
    const rigwire::Take t = rigwire::take(buffer, request);
    if (t == rigwire::Take::Damaged) return 2;
    if (t == rigwire::Take::Whole) return helper.release_once(request);
  }
}

}  // namespace
}  // namespace quorvel

int main(int argc, char** argv) {
  ::closefrom(3);
  std::signal(SIGINT, SIG_IGN);
  std::signal(SIGQUIT, SIG_IGN);
  std::signal(SIGHUP, SIG_IGN);
  std::signal(SIGPIPE, SIG_IGN);
  struct sigaction sa {};
  sa.sa_handler = quorvel::on_term;
  sigemptyset(&sa.sa_mask);
  ::sigaction(SIGTERM, &sa, nullptr);

  struct stat st {};
  if (::fstat(quorvel::kChannel, &st) != 0 || !S_ISSOCK(st.st_mode)) {
    std::fprintf(stderr, "quorvel-rig: the rig-control helper of quorvel and jvkmodem; they start it themselves\n");
    return 2;
  }
  if (argc == 2 && std::strcmp(argv[1], "--release") == 0) return quorvel::release_once();
  if (argc != 1) return 2;
  return quorvel::serve();
}
