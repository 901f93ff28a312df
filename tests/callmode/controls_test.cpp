// CallMode on/off, the call-mode buttons, menu entries and window timers.
#include <string>

#include "callmode_fixture.h"

namespace quorvel::testing_cm {
namespace {

// A reply is left pending first, so switching off can be seen to drop the queued text while its
// Reply timer keeps running; the beacon timer is stopped.
TEST_F(CallModeTest, SwitchingCallModeOffAndOn) {
  b.hear("a1", "b1?");  // a reply is pending
  b.station.callMode.soundOn = true;
  b.station.callMode.fileFlag = true;
  b.station.command(kCmdCallModeOnOff);
  b.deliver();
  CallModeState& cm = b.station.callMode;
  // Switching off clears every CallMode flag, including the sound and file flags set by hand
  // above.
  EXPECT_FALSE(cm.callModeOn || cm.active || cm.soundOn || cm.cqCalling || cm.fileFlag || cm.headerOpen);
  EXPECT_FALSE(b.ui.menuChecks[kCmdCallModeOnOff]);
  EXPECT_FALSE(b.ui.callModeLayout);
  EXPECT_EQ(b.queue(), "");  // the pending reply is lost with the pane
  EXPECT_EQ(b.ui.text(Pane::Transmit), "");
  EXPECT_TRUE(b.timer(Timer::Reply).running);  // but its timer still runs
  EXPECT_FALSE(b.timer(Timer::Beacon).running);

  // Text typed while CallMode is off is also dropped when CallMode is switched back on, as the
  // empty queue below shows.
  b.station.transmit_type("typed");
  b.station.command(kCmdCallModeOnOff);
  b.deliver();
  EXPECT_TRUE(cm.callModeOn && cm.active);
  EXPECT_TRUE(b.ui.menuChecks[kCmdCallModeOnOff]);
  EXPECT_TRUE(b.ui.callModeLayout);
  EXPECT_EQ(b.queue(), "");
  EXPECT_EQ(b.ui.heardList, std::vector<std::string>{"allcall"});
  EXPECT_EQ(b.ui.pictures[kCmdCallMode], Picture::SelcalOn);
  // The core's list starts again with "allcall" alone.
  select_heard(b.station, 1);
  // Entry 1 does not exist in the restarted list, so picking it changes nothing.
  EXPECT_EQ(b.queue(), "");
}

// Sound and CQ are started first so that going to Sleep has a running beacon and lit pictures to
// clear.
TEST_F(CallModeTest, SleepClearsButtonsAndButtonsDoNothingInSleep) {
  b.station.command(kCmdSound);
  b.station.command(kCmdCq);
  b.deliver();
  EXPECT_TRUE(b.timer(Timer::Beacon).running);
  b.station.command(kCmdCallMode);
  b.deliver();
  CallModeState& cm = b.station.callMode;
  EXPECT_FALSE(cm.active || cm.soundOn || cm.cqCalling || cm.fileFlag);
  EXPECT_FALSE(b.timer(Timer::Beacon).running);
  EXPECT_EQ(b.ui.pictures[kCmdCq], Picture::CqOff);
  EXPECT_EQ(b.ui.pictures[kCmdSound], Picture::SoundOff);
  EXPECT_EQ(b.ui.pictures[kCmdMsgRx], Picture::MsgRxOff);
  b.ui.clear_requests();
  // In Sleep these three buttons are ignored outright: not even a picture request reaches the
  // window.
  for (int id : {kCmdCq, kCmdSound, kCmdMsgRx}) b.station.command(id);
  b.deliver();
  EXPECT_TRUE(b.ui.requests.empty());
  EXPECT_FALSE(cm.cqCalling || cm.soundOn || cm.fileFlag);
}

// Sleep stops capture but keeps the stored characters. c1's check digit and body are appended
// after "one ", and the "b1" Token stored before Sleep still decides where printing starts.
TEST_F(CallModeTest, SleepStopsCaptureButKeepsTheText) {
  b.feed(" \na1:" + call_check_text("a1") + "b1 one ");
  b.station.command(kCmdCallMode);  // Sleep
  b.station.command(kCmdCallMode);  // Active again
  b.hear("c1", "two");
  EXPECT_EQ(b.ui.text(Pane::Receive), "\nc1:one " + call_check_text("c1").substr(1) + "two  ");
}

TEST_F(CallModeTest, CqCall) {
  b.station.transmit_type("old");
  b.station.command(kCmdCq);
  b.deliver();
  EXPECT_TRUE(b.station.callMode.cqCalling);
  EXPECT_EQ(b.queue(), "cqcqcq de b1");
  EXPECT_EQ(b.ui.text(Pane::Transmit), "cqcqcq de b1");
  EXPECT_EQ(b.ui.pictures[kCmdCq], Picture::CqOn);
  EXPECT_EQ(b.take_posted_click(), std::optional<int>(kCmdTx));
  // A second click only switches CQ and its picture off; it posts no further TX click.
  b.station.command(kCmdCq);
  b.deliver();
  EXPECT_FALSE(b.station.callMode.cqCalling);
  EXPECT_EQ(b.ui.pictures[kCmdCq], Picture::CqOff);
  EXPECT_FALSE(b.take_posted_click());
}

// Sound1 sets a one-minute interval of 60000 ms, and it is the only one of the three interval
// entries that is checked.
TEST_F(CallModeTest, BeaconFollowsTheSoundInterval) {
  b.station.command(kCmdSound1);
  b.deliver();
  EXPECT_TRUE(b.ui.menuChecks[kCmdSound1]);
  EXPECT_FALSE(b.ui.menuChecks[kCmdSound10] || b.ui.menuChecks[kCmdSound30]);
  b.station.command(kCmdSound);
  b.deliver();
  EXPECT_TRUE(b.station.callMode.soundOn);
  EXPECT_EQ(b.ui.pictures[kCmdSound], Picture::SoundOn);
  EXPECT_EQ(b.timer(Timer::Beacon).periodMs, 60000);
  EXPECT_EQ(b.take_posted_click(), std::optional<int>(kCmdTx));  // immediate beacon
  // A running beacon keeps its period.
  b.station.command(kCmdSound30);
  b.deliver();
  EXPECT_EQ(b.timer(Timer::Beacon).periodMs, 60000);
  // Ticks: busy channel skips, clear channel transmits.
  b.station.receiver.SignalLevel = kOpen;
  b.station.timer_tick(Timer::Beacon);
  b.deliver();
  EXPECT_FALSE(b.take_posted_click());
  // A level equal to the squelch still counts as busy; only a level above it, such as kClosed,
  // lets the beacon transmit.
  b.station.receiver.SignalLevel = kSquelch;
  b.station.timer_tick(Timer::Beacon);
  b.deliver();
  EXPECT_FALSE(b.take_posted_click());
  b.station.receiver.SignalLevel = kClosed;
  b.station.timer_tick(Timer::Beacon);
  b.deliver();
  EXPECT_EQ(b.take_posted_click(), std::optional<int>(kCmdTx));
  // Switching the sound off and on again applies the thirty-minute choice: 30 × 60000 = 1800000
  // ms.
  b.station.command(kCmdSound);
  b.station.command(kCmdSound);
  b.deliver();
  EXPECT_EQ(b.timer(Timer::Beacon).periodMs, 1800000);
}

TEST_F(CallModeTest, MsgRxClickBeforeAnyMessageOpensTheInitialName) {
  b.station.command(kCmdMsgRx);
  b.deliver();
  ASSERT_EQ(b.ui.documentsOpened.size(), 1u);
  // No message has been received yet, so lastFileName still holds its initial name, and that file
  // in the working folder is opened.
  EXPECT_EQ(fs::path(b.ui.documentsOpened[0]), temp.work() / "[000].txt");
}

TEST_F(CallModeTest, QtcAndQthInsertAndFlash) {
  b.station.transmit_type("hello");  // the operator typed it into the widget
  b.ui.paneText[Pane::Transmit] = "hello";
  b.station.command(kCmdQtc);
  b.station.command(kCmdQth);
  b.deliver();
  EXPECT_EQ(b.queue(), "hello QTC text QTH text");
  EXPECT_EQ(b.ui.text(Pane::Transmit), "hello QTC text QTH text");
  EXPECT_EQ(b.ui.pictures[kCmdQtc], Picture::QtcOn);
  // The flash is a single 100 ms tick: after one tick the timer stops and both pictures return to
  // off.
  EXPECT_EQ(b.timer(Timer::Flash).periodMs, 100);
  b.station.timer_tick(Timer::Flash);
  b.deliver();
  EXPECT_FALSE(b.timer(Timer::Flash).running);
  EXPECT_EQ(b.ui.pictures[kCmdQtc], Picture::QtcOff);
  EXPECT_EQ(b.ui.pictures[kCmdQth], Picture::QthOff);
  // Also without CallMode.
  b.station.command(kCmdCallModeOnOff);
  b.station.command(kCmdQth);
  // Switching off cleared the queue, yet QTH still inserts its leading space before the text.
  EXPECT_EQ(b.queue(), " QTH text");
}

// A stamp is written only at a whole ten minutes with zero seconds and with the option on. The
// colour option picks grey over black.
TEST_F(CallModeTest, TenMinuteStamp) {
  const struct {
    LocalTime at;
    bool colour;
    bool option;
    std::string stamp;
  } rows[] = {
      {{2026, 3, 7, 10, 20, 0}, true, true, "\n[Local time 10:20]\n"},
      {{2026, 3, 7, 0, 0, 0}, false, true, "\n[Local time 00:00]\n"},
      {{2026, 3, 7, 10, 21, 0}, true, true, ""},
      {{2026, 3, 7, 10, 20, 1}, true, true, ""},
      {{2026, 3, 7, 10, 20, 0}, true, false, ""},
  };
  // Each row builds its own clock and rig, so the stamp is the only text in the Receive pane.
  for (const auto& r : rows) {
    VirtualClock at(r.at);
    StationRig rig("b1", temp.work(), at);
    rig.station.command(kCmdCallModeOnOff);  // the stamp is written without CallMode too
    rig.station.options.textColour = r.colour;
    rig.station.options.tenMinuteTimestamp = r.option;
    rig.station.timer_tick(Timer::Clock);
    rig.deliver();
    EXPECT_EQ(rig.ui.text(Pane::Receive), r.stamp) << r.stamp;
    if (!r.stamp.empty()) {
      EXPECT_EQ(rig.ui.paneRuns[Pane::Receive].back().colour, r.colour ? kStampGrey : kBlack);
    }
  }
}

}  // namespace
}  // namespace quorvel::testing_cm
