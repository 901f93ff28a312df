// The logger messages byte for byte: the header, the field order of each
// message, texts as UTF-8 with their byte counts, times as julian day,
// milliseconds and UTC.
#include "logbook/logger_messages.h"

#include <gtest/gtest.h>

#include "tests/support/datastream_reader.h"

namespace quorvel {
namespace {

using testing_udp::header;
using testing_udp::Reader;

constexpr std::int64_t kOn = 1714566896;  // 2024-05-01 12:34:56 UTC

std::string hex(const std::string& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

TEST(LoggerMessages, HeartbeatAndCloseByteForByte) {
  EXPECT_EQ(hex(heartbeat_message("QUORVEL", "0.22", "")),
            "adbccbda"          // magic
            "00000002"          // schema
            "00000000"          // Heartbeat
            "00000007" "51554f5256454c"  // "QUORVEL"
            "00000002"          // highest schema
            "00000004" "302e3232"  // "0.22"
            "00000000");        // revision
  // The id counts bytes, not letters.
  EXPECT_EQ(hex(close_message("Zé")), "adbccbda0000000200000006" "00000003" "5ac3a9");
}

TEST(LoggerMessages, TimesAsJulianDayAndMilliseconds) {
  EXPECT_EQ(julian_day(0), 2440588);
  EXPECT_EQ(julian_day(-1), 2440587);
  EXPECT_EQ(julian_day(kOn), 2460432);
  DataStreamWriter w;
  w.date_time_utc(kOn);
  EXPECT_EQ(hex(w.bytes()), "0000000000258b10" "02b32980" "01");  // day 2460432, 45296000 ms, UTC
  EXPECT_EQ(frequency_hz(7.0441), 7044100u);
  EXPECT_EQ(frequency_hz(std::nullopt), 0u);
}

TEST(LoggerMessages, StatusFieldsInOrder) {
  LoggerStatus s;
  s.dialFrequencyMhz = 14.0785;
  s.dxCall = "DL1ABC";
  s.txEnabled = true;
  s.transmitting = false;
  s.deCall = "G4XYZ";
  Reader r(status_message("QUORVEL", s));
  const auto h = header(r);
  EXPECT_EQ(h.magic, 0xADBCCBDAu);
  EXPECT_EQ(h.schema, 2u);
  EXPECT_EQ(h.type, 1u);
  EXPECT_EQ(h.id, "QUORVEL");
  EXPECT_EQ(r.u64(), 14078500u);
  EXPECT_EQ(r.text(), "JVK");     // mode
  EXPECT_EQ(r.text(), "DL1ABC");  // DX call
  EXPECT_EQ(r.text(), "");        // report
  EXPECT_EQ(r.text(), "JVK");     // TX mode
  EXPECT_TRUE(r.boolean());       // TX enabled
  EXPECT_FALSE(r.boolean());      // transmitting
  EXPECT_FALSE(r.boolean());      // decoding
  EXPECT_EQ(r.u32(), 1000u);      // RX audio offset
  EXPECT_EQ(r.u32(), 1000u);      // TX audio offset
  EXPECT_EQ(r.text(), "G4XYZ");   // DE call
  EXPECT_EQ(r.text(), "");        // DE grid
  EXPECT_EQ(r.text(), "");        // DX grid
  EXPECT_FALSE(r.boolean());      // TX watchdog
  EXPECT_EQ(r.text(), "");        // submode
  EXPECT_FALSE(r.boolean());      // fast mode
  EXPECT_EQ(r.u8(), 0u);          // special operation
  EXPECT_EQ(r.u32(), 0xFFFFFFFFu);  // frequency tolerance: does not apply
  EXPECT_EQ(r.u32(), 0xFFFFFFFFu);  // T/R period: does not apply
  EXPECT_EQ(r.text(), "");        // configuration
  EXPECT_EQ(r.text(), "");        // TX message
  EXPECT_TRUE(r.at_clean_end());
}

TEST(LoggerMessages, QsoLoggedAndLoggedAdif) {
  QsoRecord q;
  q.call = "DL1ABC";
  q.timeOn = kOn;
  q.timeOff = kOn + 600;
  q.frequencyMhz = 7.044;
  q.submode = "";
  q.rstSent = "599";
  q.rstReceived = "579";
  q.name = "Jürgen";
  q.grid = "JO62qm";
  q.comment = "fb";
  q.stationCallsign = "G4XYZ";
  Reader r(qso_logged_message("QUORVEL", q));
  EXPECT_EQ(header(r).type, 5u);
  const auto off = r.date_time();
  EXPECT_EQ(off.julianDay, 2460432);
  EXPECT_EQ(off.ms, 45896000u);
  EXPECT_EQ(off.timeKind, 1u);
  EXPECT_EQ(r.text(), "DL1ABC");
  EXPECT_EQ(r.text(), "JO62qm");
  EXPECT_EQ(r.u64(), 7044000u);
  EXPECT_EQ(r.text(), "MFSK");
  EXPECT_EQ(r.text(), "599");
  EXPECT_EQ(r.text(), "579");
  EXPECT_EQ(r.text(), "");  // TX power
  EXPECT_EQ(r.text(), "fb");
  EXPECT_EQ(r.text(), "Jürgen");
  const auto on = r.date_time();
  EXPECT_EQ(on.ms, 45296000u);
  EXPECT_EQ(r.text(), "");       // operator
  EXPECT_EQ(r.text(), "G4XYZ");  // my call
  for (int i = 0; i < 4; ++i) EXPECT_EQ(r.text(), "") << i;  // my grid, exchanges, propagation
  EXPECT_TRUE(r.at_clean_end());

  // With a submode, that is the mode loggers are told.
  q.submode = "JVK";
  Reader withSub(qso_logged_message("QUORVEL", q));
  header(withSub);
  withSub.date_time();
  withSub.text(), withSub.text(), withSub.u64();
  EXPECT_EQ(withSub.text(), "JVK");

  const std::string adif = logged_adif_text(q);
  Reader a(logged_adif_message("QUORVEL", adif));
  EXPECT_EQ(header(a).type, 12u);
  EXPECT_EQ(a.text(), adif);
  EXPECT_TRUE(a.at_clean_end());
  EXPECT_EQ(adif, "\n<ADIF_VER:5>3.1.4 \n<PROGRAMID:7>QUORVEL \n<EOH>\n" + adif_record(q));
}

}  // namespace
}  // namespace quorvel
