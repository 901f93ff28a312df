// The HeardLog, the HeardList and picking an entry from it.
#include <algorithm>
#include <atomic>
#include <string>
#include <thread>

#include "callmode_fixture.h"

namespace quorvel::testing_cm {
namespace {

TEST_F(CallModeTest, HeardLogRecords) {
  b.hear("a1", "c1 hi");
  b.station.receiver.SnrReading = 2.5f;
  b.hear("a1", "");  // a beacon: header only, same minute
  EXPECT_EQ(read_file(temp.work() / "Heardlog.txt"),
            "\na1, 07/03/2026, 09:05, snr=,12,dB"
            "\na1, 07/03/2026, 09:05, snr=,-6,dB");
  EXPECT_EQ(b.ui.heardList, (std::vector<std::string>{"allcall", "a1"}));  // listed once
}

TEST_F(CallModeTest, HeardListKeepsAllcallAndTheNineNewest) {
  for (int i = 1; i <= 10; ++i) b.hear("s" + std::to_string(i), "x");
  const std::vector<std::string> expected{"allcall", "s2", "s3", "s4", "s5", "s6", "s7", "s8", "s9", "s10"};
  EXPECT_EQ(b.ui.heardList, expected);
  // The core keeps the same list: picking entry 1 gives the oldest left.
  select_heard(b.station, 1);
  b.deliver();
  EXPECT_EQ(b.queue(), "s2");
}

TEST_F(CallModeTest, PickingAnEntryReplacesTheTransmitText) {
  b.hear("a1", "x");
  b.station.transmit_type("typed text");
  select_heard(b.station, std::string_view("a1"));
  b.deliver();
  EXPECT_EQ(b.queue(), "a1");
  EXPECT_EQ(b.ui.text(Pane::Transmit), "a1");
  select_heard(b.station, 0);
  b.deliver();
  EXPECT_EQ(b.queue(), "allcall");
  select_heard(b.station, 7);  // no such entry
  select_heard(b.station, std::string_view("zz"));
  b.deliver();
  EXPECT_EQ(b.queue(), "allcall");

  // F1 repeats the selected entry while Active, not in Sleep.
  b.station.transmit_type("?");
  heard_help_request(b.station);
  b.deliver();
  EXPECT_EQ(b.queue(), "allcall");
  b.station.transmit_type("?");
  b.station.command(kCmdCallMode);
  heard_help_request(b.station);
  EXPECT_EQ(b.queue(), "allcall?");
}

TEST_F(CallModeTest, HeardLogOpenAndRename) {
  b.station.command(kCmdHeardLogOpen);
  b.deliver();
  ASSERT_EQ(b.ui.documentsOpened.size(), 1u);
  EXPECT_EQ(fs::path(b.ui.documentsOpened[0]), temp.work() / "Heardlog.txt");

  b.station.command(kCmdHeardLogRename);  // no log yet: nothing shown
  b.deliver();
  EXPECT_TRUE(b.ui.messageBoxes.empty());

  b.hear("a1", "x");
  b.station.command(kCmdHeardLogRename);
  b.deliver();
  const fs::path renamed = temp.work() / "Heardlog_2026_03_07_09_05.txt";
  EXPECT_EQ(read_file(renamed), "\na1, 07/03/2026, 09:05, snr=,12,dB");
  EXPECT_FALSE(fs::exists(temp.work() / "Heardlog.txt"));
  ASSERT_EQ(b.ui.messageBoxes.size(), 1u);
  EXPECT_EQ(b.ui.messageBoxes[0],
            std::make_pair(std::string("heardlog status"), std::string("Heardlog successfully renamed")));
  EXPECT_EQ(b.ui.requests.back().kind, UiRequest::FocusTransmitPane);
  const auto box = std::find_if(b.ui.requests.begin(), b.ui.requests.end(),
                                [](const HeadlessUi::Request& r) { return r.kind == UiRequest::MessageBox; });
  EXPECT_EQ(box->a, static_cast<int>(MessageIcon::Information));

  // Same minute again: the target exists, nothing is overwritten or shown.
  b.hear("c1", "x");
  b.station.command(kCmdHeardLogRename);
  b.deliver();
  EXPECT_EQ(b.ui.messageBoxes.size(), 1u);
  EXPECT_EQ(read_file(renamed), "\na1, 07/03/2026, 09:05, snr=,12,dB");
  EXPECT_EQ(read_file(temp.work() / "Heardlog.txt"), "\nc1, 07/03/2026, 09:05, snr=,12,dB");
}

}  // namespace
}  // namespace quorvel::testing_cm

namespace quorvel::testing_cm {
namespace {

// Switching CallMode on while another thread hears senders: after every
// switch the window's HeardList equals the station's.
TEST(CallModeSwitch, WindowAndStationAgreeOnTheHeardListWhileSendersArrive) {
  TempFolder temp;
  VirtualClock clock;
  HeadlessUi ui;
  StationDriver d(StationPorts{.clock = &clock, .folder = temp.work()}, ui);
  d.hold_posted_clicks(true);
  Station& s = d.station_internals();
  s.setup.profile.callsign = "b1";
  s.callMode.ownCheck = call_check("b1");
  s.receiver.SquelchLevel = kSquelch;
  s.receiver.SignalLevel = kOpen;
  std::atomic<bool> stop{false}, hold{false}, holding{false};
  std::thread audio([&] {
    for (int n = 0; !stop.load(); ++n) {
      for (unsigned char c : frame("s" + std::to_string(n % 5), "")) on_received_char(s, c);
      while (hold.load()) holding = true;
      holding = false;
    }
  });
  int mismatches = 0;
  for (int i = 0; i < 100000 && mismatches == 0; ++i) {
    d.command(kCmdCallModeOnOff);  // on
    hold = true;
    while (!holding.load()) std::this_thread::yield();
    d.pump();
    if (ui.heardList != d.heard_list()) ++mismatches;
    hold = false;
    d.command(kCmdCallModeOnOff);  // off
  }
  stop = true;
  hold = false;
  audio.join();
  EXPECT_EQ(mismatches, 0);
}

}  // namespace
}  // namespace quorvel::testing_cm
