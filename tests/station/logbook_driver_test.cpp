// The logbook through the front-end API: what the "Log QSO" dialog is
// prefilled with (the chosen or last heard call and when it was first
// heard, the dial frequency, the settings' mode), what "OK" writes and
// sends, and the logging settings.
#include <gtest/gtest.h>

#include <fstream>

#include "logbook/logger_link.h"
#include "logbook/logger_settings.h"
#include "tests/callmode/callmode_fixture.h"
#include "tests/support/adif_reader.h"
#include "tests/support/udp_listener.h"

namespace quorvel::testing_cm {
namespace {

using testing_adif::read_adif;
using testing_udp::header;
using testing_udp::Listener;
using testing_udp::Reader;

class LogbookDriverTest : public ::testing::Test {
 protected:
  TempFolder temp;
  VirtualClock clock{LocalTime{2026, 3, 7, 9, 5, 0}, 1'772'874'300};  // 2026-03-07 09:05:00 UTC
  // A station with callsign g0abc, working in the temporary folder, on this clock.
  StationRig g{"g0abc", temp.work(), clock};

  // 1000LL keeps the millisecond count in 64 bits.
  void later(int seconds) { clock.advance_ms(seconds * 1000LL); }
};

TEST_F(LogbookDriverTest, TheFormOffersTheChosenOrLastHeardCallAndWhenItWasFirstHeard) {
  QsoForm f = g.driver.log_qso_form();
  EXPECT_EQ(f.call, "") << "nobody heard yet";
  EXPECT_EQ(f.timeOn, "2026-03-07 09:05:00");
  // With nobody heard, both times are the clock's current time.
  EXPECT_EQ(f.timeOff, f.timeOn);
  EXPECT_EQ(f.frequency, "");
  EXPECT_EQ(f.mode, "MFSK");
  EXPECT_EQ(f.submode, "");
  EXPECT_EQ(f.rstSent, "599");
  EXPECT_EQ(f.rstReceived, "599");

  g.hear("dl1abc", "g0abc hello");
  later(60);
  g.hear("ea8/k1xx", "cq");
  later(60);
  g.hear("dl1abc", "g0abc again");  // heard again: the first time stays
  later(60);
  g.hear("ea8/k1xx", "more");
  later(30);
  f = g.driver.log_qso_form();
  EXPECT_EQ(f.call, "EA8/K1XX") << "the last heard";
  EXPECT_EQ(f.timeOn, "2026-03-07 09:06:00");
  // dl1abc was first heard at 09:05:00, then ea8/k1xx at 09:06:00, then each again at 09:07 and
  // 09:08. Thirty seconds later the time is 09:08:30. The form takes the last heard call in upper
  // case, its first-heard time as time on, and now as time off.
  EXPECT_EQ(f.timeOff, "2026-03-07 09:08:30");

  g.driver.select_heard("dl1abc");
  f = g.driver.log_qso_form();
  EXPECT_EQ(f.call, "DL1ABC") << "the chosen one";
  // The chosen call's time on is its first hearing at 09:05:00, not its later one at 09:07.
  EXPECT_EQ(f.timeOn, "2026-03-07 09:05:00");
  g.driver.select_heard("allcall");
  EXPECT_EQ(g.driver.log_qso_form().call, "EA8/K1XX") << "allcall is no station";

  // Headers are noted whether CallMode is Active or asleep.
  g.station.callMode.active = false;
  g.hear("w1aw", "cq");
  EXPECT_EQ(g.driver.log_qso_form().call, "W1AW");
}

TEST_F(LogbookDriverTest, TheRadiosFrequencyElseTheLastOneTyped) {
  g.driver.set_dial_readout(14.0785, "USB");
  EXPECT_EQ(g.driver.log_qso_form().frequency, "14.0785");
  EXPECT_EQ(g.driver.status().dialFrequencyMhz, 14.0785);

  // No radio: the operator types it, and it is offered again, also after a
  // restart.
  g.driver.set_dial_readout(std::nullopt, "");
  EXPECT_EQ(g.driver.status().dialFrequencyMhz, std::nullopt);
  QsoForm f = g.driver.log_qso_form();
  EXPECT_EQ(f.frequency, "");
  f.call = "DL1ABC";
  f.frequency = "7,044";
  ASSERT_EQ(g.driver.log_qso(f), "");
  // The comma the operator typed comes back as a decimal point.
  EXPECT_EQ(g.driver.log_qso_form().frequency, "7.044");
  HeadlessUi ui;
  // A second driver on the same folder offers the stored frequency again after the restart.
  StationDriver again(StationPorts{.clock = &clock, .folder = temp.work()}, ui);
  again.start();
  EXPECT_EQ(again.log_qso_form().frequency, "7.044");
  EXPECT_EQ(again.band_of("7.044"), "40m");
  again.shutdown();
}

TEST_F(LogbookDriverTest, OkWritesTheRecordOrSaysWhyNot) {
  g.hear("dl1abc", "g0abc hello");
  later(300);
  QsoForm f = g.driver.log_qso_form();
  f.frequency = "7.0441";
  f.rstReceived = "579";
  f.name = "Jürgen";
  f.comment = "<EOR> is just text\nhere";
  f.grid = "jo62qm";
  ASSERT_EQ(g.driver.log_qso(f), "");
  const auto adif = read_adif(read_file(temp.work() / "Logbook.adi"));
  ASSERT_EQ(adif.error, "");
  ASSERT_EQ(adif.records.size(), 1u);
  const auto& r = adif.records[0];
  EXPECT_EQ(r.at("CALL"), "DL1ABC");
  EXPECT_EQ(r.at("QSO_DATE"), "20260307");
  EXPECT_EQ(r.at("TIME_ON"), "090500");
  // Time off is 300 seconds after the 09:05:00 time on.
  EXPECT_EQ(r.at("TIME_OFF"), "091000");
  EXPECT_EQ(r.at("FREQ"), "7.0441");
  EXPECT_EQ(r.at("BAND"), "40m");
  EXPECT_EQ(r.at("MODE"), "MFSK");
  EXPECT_EQ(r.at("RST_RCVD"), "579");
  EXPECT_EQ(r.at("NAME"), "Jürgen");
  EXPECT_EQ(r.at("COMMENT"), f.comment);
  // The grid is stored with its first two letters in upper case.
  EXPECT_EQ(r.at("GRIDSQUARE"), "JO62qm");
  EXPECT_EQ(r.at("STATION_CALLSIGN"), "G0ABC") << "from the callsign setting";

  // Refused: nothing written, the reason in one line.
  const std::string before = read_file(temp.work() / "Logbook.adi");
  f.call = "allcall";
  EXPECT_EQ(g.driver.log_qso(f), "\"ALLCALL\" is not a callsign");
  f.call = "DL1ABC";
  f.timeOff = "2026-03-07 09:00:00";
  EXPECT_EQ(g.driver.log_qso(f), "the time off lies before the time on");
  EXPECT_EQ(read_file(temp.work() / "Logbook.adi"), before);
}

TEST_F(LogbookDriverTest, LoggingSettingsAreCheckedAndKept) {
  LoggerSettings s = g.driver.logger_settings();
  EXPECT_EQ(s, LoggerSettings{});
  s.udpPort = 0;
  // Port 0 is refused with a one-line reason, and no settings file is written.
  EXPECT_EQ(g.driver.set_logger_settings(s), "the logger port 0 is not a UDP port");
  EXPECT_FALSE(fs::exists(temp.work() / kLoggerFileName)) << "nothing stored";
  s.udpPort = 2238;
  s.adifMode = "mfsk";
  s.adifSubmode = "jvk";
  EXPECT_EQ(g.driver.set_logger_settings(s), "");
  // The submode is stored and offered in upper case.
  EXPECT_EQ(g.driver.logger_settings().adifSubmode, "JVK");
  EXPECT_EQ(g.driver.log_qso_form().submode, "JVK");
  std::string note;
  EXPECT_EQ(load_logger_settings(temp.work(), note).udpPort, 2238);
}

// The loggers hear the station: a Status when what they show changes, the
// logged contact twice (QSO Logged, Logged ADIF), Close at the end.
TEST(LogbookDriver, TheLoggersHearStatusContactsAndTheEnd) {
  TempFolder temp;
  Listener l;
  ASSERT_TRUE(l.ok());
  LoggerSettings s;
  s.udpPort = l.port();
  s.udpId = "QUORVEL-test";
  s.lastFrequencyMhz = 10.144;
  ASSERT_TRUE(save_logger_settings(temp.work(), s));
  LoggerSettings off;
  off.udpOn = false;
  // This link is built switched off. The port and id the listener sees come from the settings file
  // saved above.
  LoggerLink link(off);
  VirtualClock clock{LocalTime{2026, 3, 7, 9, 5, 0}, 1'772'874'300};
  HeadlessUi ui;
  StationDriver d(StationPorts{.clock = &clock, .folder = temp.work(), .logger = &link}, ui);
  d.start();
  {
    Reader hb(l.next());
    EXPECT_EQ(header(hb).type, 0u);
    Reader st(l.next());
    const auto h = header(st);
    EXPECT_EQ(h.type, 1u);
    EXPECT_EQ(h.id, "QUORVEL-test");
    // The stored 10.144 MHz goes out as 10144000, in hertz.
    EXPECT_EQ(st.u64(), 10144000u) << "the last frequency typed";
  }
  // Nothing changed: no Status, however often the loop runs.
  clock.advance_ms(1000);
  d.pump();
  // Nothing arrives within the wait.
  EXPECT_EQ(l.next(300), "");
  d.set_dial_readout(7.044, "USB");
  d.pump();
  EXPECT_EQ(l.next(300), "") << "not before 200 ms have passed";
  clock.advance_ms(200);
  d.pump();
  {
    Reader st(l.next());
    header(st);
    // 7.044 MHz goes out as 7044000.
    EXPECT_EQ(st.u64(), 7044000u);
  }
  QsoForm f = d.log_qso_form();
  f.call = "DL1ABC";
  ASSERT_EQ(d.log_qso(f), "");
  d.shutdown();
  // The contact is sent as types 5 and 12, then type 6 follows at shutdown.
  EXPECT_EQ(l.types(), (std::vector<std::uint32_t>{5, 12, 6}));
}

}  // namespace
}  // namespace quorvel::testing_cm
