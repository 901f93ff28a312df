// Triggers, automatic replies, relays, the ReplyTimer and the wake-up.
#include <algorithm>
#include <random>
#include <string>

#include "callmode_fixture.h"
#include "modem/mode_parameters.h"

namespace quorvel::testing_cm {
namespace {

// Lets the tests step a rig's window timers and clock to a chosen time, such as one millisecond
// before a timer's due time and then at it.
void run_timers(StationRig& rig, std::int64_t untilMs) { rig.run_timers(untilMs); }

TEST_F(CallModeTest, RoadOfOneRequest) {
  b.hear("a1", "b1?");
  // The report describes the last character: 21.7 - 9 truncated is 12.
  EXPECT_EQ(b.queue(), "a1 snr=12dB");
  EXPECT_EQ(b.ui.text(Pane::Transmit), "a1 snr=12dB");  // the pane mirrors the queue
  // The delay is spread by both callsigns' checks: (check(a1) + check(b1)) × 10 + 500 ms, as
  // reply_delay computes it.
  const auto reply = b.timer(Timer::Reply);
  EXPECT_TRUE(reply.running);
  EXPECT_EQ(reply.periodMs, reply_delay("a1", "b1"));
  // The Receive pane shows only the header and the postamble's two spaces; the Token and Trigger
  // "b1?" are not printed.
  EXPECT_EQ(b.ui.text(Pane::Receive), "\na1:  ");
  // The timer fires on a clear channel: TX is clicked and the timer stops.
  b.station.receiver.SignalLevel = kClosed;
  run_timers(b, reply.dueMs - 1);
  EXPECT_FALSE(b.take_posted_click());  // not before the delay
  run_timers(b, reply.dueMs);
  EXPECT_EQ(b.take_posted_click(), std::optional<int>(kCmdTx));
  EXPECT_FALSE(b.timer(Timer::Reply).running);
}

// With a reading of 2.5 the report is 2.5 - 9 = -6.5, truncated toward zero to -6.
TEST_F(CallModeTest, NegativeSnrReport) {
  b.station.receiver.SnrReading = 2.5f;
  b.hear("a1", "b1?");
  EXPECT_EQ(b.queue(), "a1 snr=-6dB");
}

// Each row sends one body from a1 and checks the queued reply, its delay and what is printed. A
// relay ("!" or "~") queues the rest of the sentence with its postamble spaces and prints nothing,
// and "~" uses a 12000 ms base instead of 500.
TEST_F(CallModeTest, TriggerTable) {
  const int d = reply_delay("a1", "b1");
  const struct {
    std::string body;
    std::string reply;  // empty: none
    int delay;
    std::string printed;
  } rows[] = {
      {"b1?x", "a1 snr=12dB", d, "\na1:x  "},
      {"b1^x", "a1 QUORVEL beta v0.22", d, "\na1:x  "},
      {"b1@x", "a1 QTH text", d, "\na1:x  "},
      {"b1&x", "a1 QTC text", d, "\na1:x  "},
      {"b1*x", "a1 Active", d, "\na1:x  "},
      {"b1!c1?go", "c1?go  ", d, ""},
      {"b1~c1?go", "c1?go  ", reply_delay("a1", "b1", 12000), ""},
      {"b1 hello", "", 0, "\na1:hello  "},
      {"cqcqcq de a1", "", 0, "\na1:cqcqcq de a1  "},
      {"allcall meeting", "", 0, "\na1: meeting  "},
      {"c1?x", "", 0, ""},            // another station's request
      {"hello b1", "", 0, "\na1: "},  // the postamble's space is the Trigger
      {"b1x", "", 0, ""},             // no Trigger character
  };
  // A fresh rig for each row keeps the Reply timer, the queue and the panes from carrying over
  // between rows.
  for (const auto& r : rows) {
    StationRig rig("b1", temp.work(), clock);
    rig.hear("a1", r.body);
    EXPECT_EQ(rig.queue(), r.reply) << r.body;
    EXPECT_EQ(rig.ui.text(Pane::Transmit), r.reply) << r.body;
    EXPECT_EQ(rig.timer(Timer::Reply).running, !r.reply.empty()) << r.body;
    if (!r.reply.empty()) {
      EXPECT_EQ(rig.timer(Timer::Reply).periodMs, r.delay) << r.body;
    }
    EXPECT_EQ(rig.ui.text(Pane::Receive), r.printed) << r.body;
    // When anything was printed, its first run must be in the sentence colour.
    EXPECT_EQ(rig.ui.paneRuns[Pane::Receive].empty() ? kSentenceBlue : rig.ui.paneRuns[Pane::Receive][0].colour,
              kSentenceBlue)
        << r.body;
  }
}

TEST_F(CallModeTest, GroupTokenTriggerSitsAtTheOwnCallsignLength) {
  // The Trigger is looked for L characters after the last Token, L being the
  // own callsign's length: a 7-character callsign answers "allcall?".
  StationRig seven("abcdefg", temp.work(), clock);
  // For "abcdefg", the character seven places after the "allcall" Token at 0 is "?", so the
  // request is answered.
  seven.hear("a1", "allcall?");
  EXPECT_EQ(seven.queue(), "a1 snr=12dB");
  // For "b1", two places after the Token lands on "l" inside "allcall", so no reply is queued.
  b.hear("a1", "allcall?");
  EXPECT_EQ(b.queue(), "");
}

// While typed text waits in the Transmit pane, neither the request nor the message changes the
// queue, prints anything or starts the Reply timer.
TEST_F(CallModeTest, TextWaitingInTheTransmitPaneBlocksPrintsAndReplies) {
  b.station.transmit_type("typed");
  b.hear("a1", "b1?x");
  b.hear("a1", "b1 hello");
  EXPECT_EQ(b.queue(), "typed");
  EXPECT_EQ(b.ui.text(Pane::Receive), "");
  EXPECT_FALSE(b.timer(Timer::Reply).running);
}

TEST_F(CallModeTest, CqPrintSwitch) {
  b.station.command(kCmdCqPrint);
  b.deliver();
  // The first click switches CQ printing off, shown by the cleared check mark; the second click
  // switches it back on.
  EXPECT_FALSE(b.ui.menuChecks[kCmdCqPrint]);
  b.hear("a1", "cqcqcq de a1");
  EXPECT_EQ(b.ui.text(Pane::Receive), "");
  b.station.command(kCmdCqPrint);
  b.hear("a1", "cqcqcq de a1");
  EXPECT_EQ(b.ui.text(Pane::Receive), "\na1:cqcqcq de a1  ");
}

TEST_F(CallModeTest, SleepIgnoresAllButWakeUp) {
  b.station.command(kCmdCallMode);  // Active -> Sleep
  b.deliver();
  EXPECT_FALSE(b.station.callMode.active);
  EXPECT_EQ(b.ui.pictures[kCmdCallMode], Picture::SelcalOff);
  // In Sleep every kind of sentence except the wake-up is ignored: there is no reply, print,
  // HeardList entry, log, file or beep.
  for (const char* body : {"b1?x", "b1 hi", "b1^", "b1#[f]m", "allcall hi", "b1|fire"}) b.hear("a1", body);
  EXPECT_EQ(b.queue(), "");
  EXPECT_EQ(b.ui.text(Pane::Receive), "");
  EXPECT_EQ(b.ui.heardList.size(), 1u);  // nobody heard in Sleep
  EXPECT_FALSE(fs::exists(temp.work() / "Heardlog.txt"));
  EXPECT_FALSE(fs::exists(temp.work() / "[f].txt"));
  EXPECT_EQ(b.ui.beeps, 0);

  // The "*" Trigger wakes the station, and the station answers "Active" after the usual reply
  // delay.
  b.hear("a1", "b1*up");
  EXPECT_TRUE(b.station.callMode.active);
  EXPECT_EQ(b.ui.pictures[kCmdCallMode], Picture::SelcalOn);
  // In Sleep the callsign keeps the line feed taken from the header.
  EXPECT_EQ(b.queue(), "\na1 Active");
  EXPECT_EQ(b.ui.text(Pane::Receive), "\n\na1:up  ");
  EXPECT_EQ(b.timer(Timer::Reply).periodMs, reply_delay("a1", "b1"));
}

TEST_F(CallModeTest, SpeedChangeRepliesAtBothEnds) {
  const struct {
    float from;
    char trigger;
    float to;
    const char* reply;
    int checked;  // 0: check marks untouched
  } rows[] = {
      {1.0f, '>', 1.0f, "a1 6 baud", 0},          {1.0f, '<', 1.5f, "a1 4.5 baud", kCmdSpeed45},
      {1.5f, '>', 1.0f, "a1 6 baud", kCmdSpeed6}, {2.0f, '<', 3.0f, "a1 2 baud", kCmdSpeed2},
      {3.0f, '<', 3.0f, "a1 2 baud", 0},          {3.0f, '>', 2.0f, "a1 3 baud", kCmdSpeed3},
  };
  // The reply names the resulting speed: factor 1.0 is 6 baud, 1.5 is 4.5, 2.0 is 3 and 3.0 is 2.
  // ">" moves toward 1.0 and "<" moves toward 3.0.
  for (const auto& r : rows) {
    StationRig rig("b1", temp.work(), clock);
    rig.station.mode.speedFactor = r.from;
    rig.hear("a1", std::string("b1") + r.trigger + "t");
    EXPECT_EQ(rig.station.mode.speedFactor.load(), r.to) << r.reply;
    EXPECT_EQ(rig.queue(), r.reply);
    EXPECT_EQ(rig.ui.text(Pane::Receive), "\na1:t  ");
    // At either end the factor stays put and the current speed is still reported, but no
    // check-mark request is sent.
    if (r.checked == 0) {
      EXPECT_EQ(rig.ui.count(UiRequest::SetMenuCheck), 0) << r.reply;
    } else {
      for (int id : {kCmdSpeed6, kCmdSpeed45, kCmdSpeed3, kCmdSpeed2})
        EXPECT_EQ(rig.ui.menuChecks[id], id == r.checked) << r.reply << " " << id;
    }
  }
}

// Ten busy ticks keep the reply waiting. The eleventh drops the queued text and the pane, stops
// the timer and resets the count, without posting TX.
TEST_F(CallModeTest, BusyChannelGivesUpAfterElevenTicks) {
  b.hear("a1", "b1?");
  b.station.receiver.SignalLevel = kOpen;  // busy
  for (int i = 0; i < 10; ++i) b.station.timer_tick(Timer::Reply);
  b.deliver();
  EXPECT_EQ(b.queue(), "a1 snr=12dB");
  EXPECT_TRUE(b.timer(Timer::Reply).running);
  EXPECT_EQ(b.station.callMode.busyCount, 10);
  b.station.timer_tick(Timer::Reply);
  b.deliver();
  EXPECT_EQ(b.queue(), "");
  EXPECT_EQ(b.ui.text(Pane::Transmit), "");
  EXPECT_FALSE(b.timer(Timer::Reply).running);
  EXPECT_EQ(b.station.callMode.busyCount, 0);
  EXPECT_FALSE(b.take_posted_click());
}

// busyCount is not reset when a reply is sent. After ten busy ticks and one send, the first busy
// tick of the next reply is the eleventh, and that reply is dropped.
TEST_F(CallModeTest, BusyTicksOfEarlierRepliesStillCount) {
  b.hear("a1", "b1?");
  b.station.receiver.SignalLevel = kOpen;
  for (int i = 0; i < 10; ++i) b.station.timer_tick(Timer::Reply);
  b.station.receiver.SignalLevel = kClosed;
  b.station.timer_tick(Timer::Reply);  // sent
  b.deliver();
  EXPECT_EQ(b.take_posted_click(), std::optional<int>(kCmdTx));
  b.clear_queue();
  b.hear("a1", "b1^");
  b.station.receiver.SignalLevel = kOpen;
  b.station.timer_tick(Timer::Reply);  // the eleventh busy tick overall
  b.deliver();
  EXPECT_EQ(b.queue(), "");
}

TEST_F(CallModeTest, TwoStationsAcknowledgeAllcallFileAtDifferentTimes) {
  TempFolder otherFolder;
  StationRig c("c7", otherFolder.work(), clock);
  ASSERT_NE(call_check("b1"), call_check("c7"));
  b.hear("a1", "allcall#[news]meeting at 8");
  c.hear("a1", "allcall#[news]meeting at 8");
  EXPECT_EQ(b.queue(), "a1 ack");
  EXPECT_EQ(c.queue(), "a1 ack");
  EXPECT_EQ(b.timer(Timer::Reply).periodMs, reply_delay("a1", "b1"));
  EXPECT_EQ(c.timer(Timer::Reply).periodMs, reply_delay("a1", "c7"));
  EXPECT_NE(b.timer(Timer::Reply).periodMs, c.timer(Timer::Reply).periodMs);
  EXPECT_EQ(read_file(temp.work() / "[news].txt"), "meeting at 8  \n");
  EXPECT_EQ(read_file(otherFolder.work() / "[news].txt"), "meeting at 8  \n");
}

TEST_F(CallModeTest, AlertShowsDialogAndAcknowledgesWhenClosed) {
  // Two alerts arrive before any dialog is closed, and each one beeps and opens its own dialog.
  // The longer one is cut to 1023 characters in its dialog and in alertText, while the Receive
  // pane keeps all 2000.
  b.hear("a1", "b1|fire");
  b.hear("c1", "b1|" + std::string(2000, 'z'));
  EXPECT_EQ(b.ui.text(Pane::Receive), "\na1:fire  \nc1:" + std::string(2000, 'z') + "  ");
  EXPECT_EQ(b.ui.beeps, 2);
  const auto beep = std::find_if(b.ui.requests.begin(), b.ui.requests.end(),
                                 [](const HeadlessUi::Request& r) { return r.kind == UiRequest::Beep; });
  ASSERT_NE(beep, b.ui.requests.end());
  EXPECT_EQ(beep->a, 800);
  EXPECT_EQ(beep->b, 1500);
  ASSERT_EQ(b.ui.alertsOpen.size(), 2u);  // both dialogs open at once
  EXPECT_EQ(b.ui.alertsOpen[0].second, "fire  ");
  EXPECT_EQ(b.ui.alertsOpen[1].second, std::string(1023, 'z'));
  EXPECT_EQ(std::string(b.station.callMode.alertText.data()).size(), 1023u);
  EXPECT_EQ(b.queue(), "");  // nothing until the operator closes a dialog
  EXPECT_FALSE(b.timer(Timer::Reply).running);

  // The closing order decides the acknowledgement order: closing c1's dialog first queues its ack
  // before a1's, after the typed text. A repeated or unknown id is ignored.
  b.station.transmit_type("typed ");
  b.station.alert_closed(b.ui.alertsOpen[1].first);
  b.station.alert_closed(b.ui.alertsOpen[0].first);
  b.station.alert_closed(b.ui.alertsOpen[0].first);  // a second close does nothing
  b.station.alert_closed(12345);
  b.deliver();
  EXPECT_EQ(b.queue(), "typed c1 Alert acka1 Alert ack");
  // The reply delay after an alert acknowledgement is 1000 ms plus a value below 1000 from
  // minstd_rand seeded with the clock's epoch seconds, so it lies between 1000 and 1999.
  std::minstd_rand random(static_cast<std::minstd_rand::result_type>(clock.epoch_seconds()));
  const int expected = 1000 + static_cast<int>(random() % 1000);
  EXPECT_EQ(b.timer(Timer::Reply).periodMs, expected);
  EXPECT_GE(expected, 1000);
  EXPECT_LE(expected, 1999);
}

}  // namespace
}  // namespace quorvel::testing_cm
