// LoggerLink: the logger messages on their way to the network. Callers hand
// over what happened (a status, a logged contact); a thread of the link's
// own resolves the host, sends the datagrams and the Heartbeat every 15
// seconds, so no caller ever waits for a name server or a socket.
//
// A datagram to a port nobody listens on is simply lost (the socket is not
// connected, so no error comes back to it); a host that cannot be resolved
// is tried again at the next Heartbeat. A multicast group is sent to with a
// time-to-live of 1 (the local network) and looped back, so loggers on this
// computer hear it too. When the queue is full (the thread cannot keep up),
// new messages are dropped and counted.
//
// Threads: every member may be called from any thread; none of them blocks
// for longer than a short lock, except close(), which waits at most a
// second for the Close message to go out.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "logbook/logger_messages.h"
#include "logbook/logger_settings.h"

namespace quorvel {

class LoggerLink {
 public:
  // `heartbeatMs`: the period of the Heartbeat (15 s; shorter in tests).
  explicit LoggerLink(const LoggerSettings& settings, int heartbeatMs = 15000);
  ~LoggerLink();  // close()
  LoggerLink(const LoggerLink&) = delete;
  LoggerLink& operator=(const LoggerLink&) = delete;

  // New settings: another host, port or id (a Close goes to the old place
  // first), or on and off. The ADIF mode is not the link's business.
  void configure(const LoggerSettings& settings);
  // A Status message when `status` differs from the last one handed over
  // (the first always goes).
  void status(const LoggerStatus& status);
  // QSO Logged and Logged ADIF for a contact just written to the logbook.
  void qso_logged(const QsoRecord& record);
  // Close, then the thread ends. Safe to call twice; the link sends nothing
  // afterwards.
  void close();

  struct Counters {
    std::uint64_t sent = 0;      // datagrams handed to the network
    std::uint64_t failed = 0;    // refused by the socket or without an address
    std::uint64_t dropped = 0;   // lost because the queue was full
  };
  Counters counters() const;
  // Waits (at most `ms`) until every queued datagram has been tried; for
  // command-line use and the tests. True when the queue is empty.
  bool flush(int ms);

 private:
  struct Shared;
  // The thread holds the shared part too: should it still be waiting for a
  // name server when close() gives up on it, it ends on its own later.
  std::shared_ptr<Shared> shared_;
  std::thread thread_;
};

}  // namespace quorvel
