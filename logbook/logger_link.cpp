/*
 * Callers queue Items under a mutex and wake one sending thread, which swaps the whole queue out,
 * sends it unlocked, then adds its counts and wakes waiters. A change of target travels through
 * the queue as a switch item, so datagrams queued earlier still go to the old place; run keeps its
 * own active settings apart from those callers see.
 */
#include "logbook/logger_link.h"

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>

namespace quorvel {

namespace {

using SteadyClock = std::chrono::steady_clock;

// push refuses an item once 256 are queued; configure and qso_logged queue two items each, and
// either may be dropped alone.
constexpr std::size_t kQueueMax = 256;

// One entry of the queue: a datagram, or the switch to new settings that
// takes effect after the datagrams before it went out.
struct Item {
  std::string bytes;
  std::optional<LoggerSettings> switchTo;
};

// The socket and the resolved address; the sending thread's alone.
class Target {
 public:
  ~Target() { close_socket(); }

  // Clearing nextResolve_ lets the next ready() resolve at once instead of waiting out the retry
  // period.
  void reset() {
    close_socket();
    resolved_ = false;
    nextResolve_ = SteadyClock::time_point{};
  }

  // Resolves (again) when needed and allowed; false when there is no address.
  bool ready(const LoggerSettings& s, std::chrono::milliseconds retry) {
    if (resolved_) return true;
    const auto now = SteadyClock::now();
    if (now < nextResolve_) return false;
    // Scheduled before getaddrinfo, so a failed lookup is not repeated until retry has passed, and
    // sends in between count as failed.
    nextResolve_ = now + retry;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_DGRAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const std::string port = std::to_string(s.udpPort);
    if (::getaddrinfo(s.udpHost.c_str(), port.c_str(), &hints, &found) != 0 || !found) return false;
    std::memcpy(&address_, found->ai_addr, found->ai_addrlen);
    length_ = found->ai_addrlen;
    const int family = found->ai_family;
    ::freeaddrinfo(found);
    close_socket();
    fd_ = ::socket(family, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd_ < 0) return false;
    const int one = 1;
    if (family == AF_INET) {
      const auto* a = reinterpret_cast<const sockaddr_in*>(&address_);
      if ((ntohl(a->sin_addr.s_addr) >> 28) == 0xE) {
        const unsigned char ttl = 1, loop = 1;
        ::setsockopt(fd_, IPPROTO_IP, IP_MULTICAST_TTL, &ttl, sizeof ttl);
        ::setsockopt(fd_, IPPROTO_IP, IP_MULTICAST_LOOP, &loop, sizeof loop);
      }
    } else if (family == AF_INET6) {
      const auto* a = reinterpret_cast<const sockaddr_in6*>(&address_);
      if (IN6_IS_ADDR_MULTICAST(&a->sin6_addr)) {
        ::setsockopt(fd_, IPPROTO_IPV6, IPV6_MULTICAST_HOPS, &one, sizeof one);
        ::setsockopt(fd_, IPPROTO_IPV6, IPV6_MULTICAST_LOOP, &one, sizeof one);
      }
    }
    resolved_ = true;
    return true;
  }

  // A send that goes out only partly counts as a failure; MSG_NOSIGNAL keeps a socket error from
  // raising SIGPIPE.
  bool send(const std::string& bytes) {
    if (fd_ < 0) return false;
    const ssize_t n = ::sendto(fd_, bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL,
                               reinterpret_cast<const sockaddr*>(&address_), length_);
    return n == static_cast<ssize_t>(bytes.size());
  }

 private:
  void close_socket() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

  int fd_ = -1;
  sockaddr_storage address_{};
  socklen_t length_ = 0;
  bool resolved_ = false;
  SteadyClock::time_point nextResolve_{};
};

}  // namespace

struct LoggerLink::Shared {
  explicit Shared(const LoggerSettings& s, int hb) : settings(s), heartbeat(hb) {}

  std::mutex m;
  std::condition_variable cv;
  // Guarded by m.
  LoggerSettings settings;  // the latest, as callers see them
  std::deque<Item> queue;
  std::optional<LoggerStatus> lastStatus;
  // busy is true while run sends a batch outside the lock, so flush does not take an emptied queue
  // for a sent one.
  bool closed = false, finished = false, busy = false;
  Counters counters;
  const std::chrono::milliseconds heartbeat;

  // Under m: false (and counted) when the queue is full.
  bool push(Item item) {
    if (queue.size() >= kQueueMax) {
      ++counters.dropped;
      return false;
    }
    queue.push_back(std::move(item));
    return true;
  }

  void run(LoggerSettings active) {
    Target target;
    // Starts due, so a link created on sends its first Heartbeat at once.
    auto nextHeartbeat = SteadyClock::now();
    std::unique_lock lock(m);
    for (;;) {
      const auto wake = [&] { return closed || !queue.empty(); };
      // While on, the wait also ends at the Heartbeat time; while off, only a new item or close()
      // wakes the thread.
      if (active.udpOn)
        cv.wait_until(lock, nextHeartbeat, wake);
      else
        cv.wait(lock, wake);
      std::deque<Item> batch;
      batch.swap(queue);
      // Read with the batch under the lock, so the closing round also sends the Close that close()
      // queued just before.
      const bool ending = closed;
      busy = true;
      lock.unlock();

      Counters done;
      const auto send = [&](const std::string& bytes) {
        if (target.ready(active, heartbeat) && target.send(bytes))
          ++done.sent;
        else
          ++done.failed;
      };
      // No periodic Heartbeat in the closing round.
      if (active.udpOn && !ending && SteadyClock::now() >= nextHeartbeat) {
        send(heartbeat_message(active.udpId, kLogProgramVersion, ""));
        nextHeartbeat = SteadyClock::now() + heartbeat;
      }
      for (Item& item : batch) {
        if (item.switchTo) {
          active = *item.switchTo;
          target.reset();
          // A switch gives the new place a Heartbeat at once and restarts the period from there.
          nextHeartbeat = SteadyClock::now();
          if (active.udpOn && !ending) {
            send(heartbeat_message(active.udpId, kLogProgramVersion, ""));
            nextHeartbeat += heartbeat;
          }
        } else if (active.udpOn) {
          send(item.bytes);
        }
      }

      lock.lock();
      busy = false;
      counters.sent += done.sent;
      counters.failed += done.failed;
      cv.notify_all();
      // Items queued during the closing batch get one more round before the thread ends.
      if (ending && queue.empty()) break;
    }
    finished = true;
    cv.notify_all();
  }
};

LoggerLink::LoggerLink(const LoggerSettings& settings, int heartbeatMs)
    : shared_(std::make_shared<Shared>(settings, heartbeatMs)) {
  // The thread captures its own copy of shared_ and of settings, so it never reads the caller's
  // arguments afterwards.
  thread_ = std::thread([shared = shared_, settings] { shared->run(settings); });
}

LoggerLink::~LoggerLink() { close(); }

void LoggerLink::configure(const LoggerSettings& settings) {
  std::lock_guard lock(shared_->m);
  Shared& s = *shared_;
  if (s.closed) return;
  const LoggerSettings& old = s.settings;
  // Only on/off, host, port and id change the target; any other change is stored without queueing
  // anything.
  const bool sameTarget = old.udpOn == settings.udpOn && old.udpHost == settings.udpHost &&
                          old.udpPort == settings.udpPort && old.udpId == settings.udpId;
  if (sameTarget) {
    s.settings = settings;
    return;
  }
  if (old.udpOn) s.push({close_message(old.udpId), std::nullopt});
  s.push({{}, settings});
  s.settings = settings;
  s.lastStatus.reset();  // the new place hears the status too
  s.cv.notify_all();
}

void LoggerLink::status(const LoggerStatus& status) {
  std::lock_guard lock(shared_->m);
  Shared& s = *shared_;
  if (s.closed || !s.settings.udpOn || s.lastStatus == status) return;
  // lastStatus is recorded only when the message was queued, so a status dropped on a full queue
  // goes again on the next identical call.
  if (s.push({status_message(s.settings.udpId, status), std::nullopt})) s.lastStatus = status;
  s.cv.notify_all();
}

void LoggerLink::qso_logged(const QsoRecord& record) {
  std::lock_guard lock(shared_->m);
  Shared& s = *shared_;
  if (s.closed || !s.settings.udpOn) return;
  s.push({qso_logged_message(s.settings.udpId, record), std::nullopt});
  s.push({logged_adif_message(s.settings.udpId, logged_adif_text(record)), std::nullopt});
  s.cv.notify_all();
}

void LoggerLink::close() {
  {
    std::unique_lock lock(shared_->m);
    Shared& s = *shared_;
    if (!s.closed) {
      if (s.settings.udpOn) s.push({close_message(s.settings.udpId), std::nullopt});
      s.closed = true;
      s.cv.notify_all();
    }
    // A second call finds closed set and only waits again, at most another second.
    s.cv.wait_for(lock, std::chrono::seconds(1), [&] { return s.finished; });
  }
  // A joined or detached thread is no longer joinable, so a second close() stops here.
  if (!thread_.joinable()) return;
  bool finished = false;
  {
    std::lock_guard lock(shared_->m);
    finished = shared_->finished;
  }
  // A thread still waiting for a name server ends by itself; it holds what
  // it needs.
  if (finished)
    thread_.join();
  else
    thread_.detach();
}

LoggerLink::Counters LoggerLink::counters() const {
  std::lock_guard lock(shared_->m);
  return shared_->counters;
}

bool LoggerLink::flush(int ms) {
  std::unique_lock lock(shared_->m);
  Shared& s = *shared_;
  // Returns the predicate at the end of the wait: false while anything is still queued or in
  // flight; a finished thread also counts as done.
  return s.cv.wait_for(lock, std::chrono::milliseconds(ms), [&] { return s.finished || (s.queue.empty() && !s.busy); });
}

}  // namespace quorvel
