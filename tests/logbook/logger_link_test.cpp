// The logger messages on a real loopback socket: what arrives, in which
// order, when the settings change, and a group address.
#include "logbook/logger_link.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/support/datastream_reader.h"
#include "tests/support/udp_listener.h"

namespace quorvel {
namespace {

using testing_udp::header;
using testing_udp::Listener;
using testing_udp::Reader;

LoggerSettings to(int port, const char* host = "127.0.0.1") {
  LoggerSettings s;
  s.udpHost = host;
  s.udpPort = port;
  return s;
}

QsoRecord contact() {
  QsoRecord q;
  q.call = "DL1ABC";
  q.timeOn = 1714566896;
  q.timeOff = q.timeOn + 60;
  q.frequencyMhz = 7.044;
  return q;
}

TEST(LoggerLink, HeartbeatStatusContactAndClose) {
  Listener l;
  ASSERT_TRUE(l.ok());
  LoggerLink link(to(l.port()));
  Reader hb(l.next());
  const auto h = header(hb);
  EXPECT_EQ(h.type, 0u) << "a Heartbeat first";
  EXPECT_EQ(h.id, "QUORVEL");

  LoggerStatus s;
  s.dxCall = "DL1ABC";
  link.status(s);
  link.status(s);  // unchanged: not sent again
  s.transmitting = true;
  link.status(s);
  link.qso_logged(contact());
  EXPECT_EQ(l.types(), (std::vector<std::uint32_t>{1, 1, 5, 12}));
  link.close();
  link.close();
  link.status(LoggerStatus{});  // after the end: nothing
  EXPECT_EQ(l.types(), (std::vector<std::uint32_t>{6}));
  EXPECT_EQ(link.counters().failed, 0u);
  EXPECT_EQ(link.counters().sent, 6u);
}

TEST(LoggerLink, HeartbeatsKeepComing) {
  Listener l;
  LoggerLink link(to(l.port()), 50);
  std::vector<std::uint32_t> types;
  for (int i = 0; i < 3; ++i) {
    Reader r(l.next());
    types.push_back(header(r).type);
  }
  EXPECT_EQ(types, (std::vector<std::uint32_t>{0, 0, 0}));
}

TEST(LoggerLink, NewSettingsCloseTheOldPlaceAndGreetTheNew) {
  Listener a, b;
  LoggerLink link(to(a.port()));
  ASSERT_EQ(a.types(), (std::vector<std::uint32_t>{0}));
  link.status(LoggerStatus{});
  LoggerSettings moved = to(b.port());
  moved.udpId = "QUORVEL-2";
  link.configure(moved);
  link.status(LoggerStatus{});  // the new place hears the status too
  EXPECT_EQ(a.types(), (std::vector<std::uint32_t>{1, 6}));
  Reader r(b.next());
  EXPECT_EQ(header(r).id, "QUORVEL-2");
  EXPECT_EQ(b.types(), (std::vector<std::uint32_t>{1}));

  // Off: nothing goes, not even the Heartbeat; a Close said goodbye.
  LoggerSettings off = moved;
  off.udpOn = false;
  link.configure(off);
  link.qso_logged(contact());
  EXPECT_EQ(b.types(), (std::vector<std::uint32_t>{6}));
  link.close();
  EXPECT_EQ(b.types(), std::vector<std::uint32_t>{});
}

// Nobody listens: every datagram still leaves without an error, and
// closing does not wait.
TEST(LoggerLink, APortNobodyListensOnCostsNothing) {
  int port = 0;
  {
    Listener gone;
    port = gone.port();
  }
  LoggerLink link(to(port));
  for (int i = 0; i < 20; ++i) {
    LoggerStatus s;
    s.dialFrequencyMhz = 7.0 + i * 0.001;
    link.status(s);
  }
  ASSERT_TRUE(link.flush(3000));
  link.close();
  EXPECT_EQ(link.counters().sent, 22u);
  EXPECT_EQ(link.counters().failed, 0u);
  EXPECT_EQ(link.counters().dropped, 0u);
}

TEST(LoggerLink, AGroupAddressReachesListenersHere) {
  Listener l("239.255.77.37");
  if (!l.ok()) GTEST_SKIP() << "no multicast on this machine";
  LoggerLink link(to(l.port(), "239.255.77.37"));
  std::string first = l.next();
  if (first.empty() && link.counters().failed > 0) GTEST_SKIP() << "no route for multicast here";
  Reader r(first);
  EXPECT_EQ(header(r).type, 0u);
}

}  // namespace
}  // namespace quorvel
