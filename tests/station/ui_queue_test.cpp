#include <gtest/gtest.h>
#include <poll.h>

#include <string>
#include <thread>

#include "common/clock.h"
#include "station/driver.h"
#include "station/headless_ui.h"
#include "station/station.h"
#include "common/ui_queue.h"

namespace quorvel {
namespace {

bool readable(int fd) {
  pollfd p{fd, POLLIN, 0};
  return ::poll(&p, 1, 0) == 1;
}

TEST(UiQueue, DeliversEveryKindInOrder) {
  VirtualClock clock;
  UiQueue q(clock);
  HeadlessUi ui;
  q.pane_append(Pane::Receive, kEchoRed, "ab");
  q.pane_set_colour(Pane::Receive, kSentenceBlue);
  q.transmit_edit(0, 0, "hello", true);
  q.transmit_remove_first();
  q.show_picture(kCmdTx, Picture::TxOn);
  q.set_menu_check(kCmdSpeed6, true);
  q.start_timer(Timer::Reply, 1234);
  q.message_box("Caption", "Text", MessageIcon::Warning);
  q.open_document("Heardlog.txt");
  q.open_audio_settings();
  q.beep(800, 1500);
  q.show_alert(7, "wake up");
  q.set_callmode_layout(true);
  q.heard_list_add("g4abc");
  q.heard_list_delete(1);
  q.stop_timer(Timer::Reply);
  q.set_title(" QUORVEL beta v0.22  nocall");
  q.quit(1);
  EXPECT_EQ(q.deliver(ui), 18u);
  EXPECT_TRUE(q.empty());
  std::string kinds;
  for (const auto& r : ui.requests) kinds += std::string(ui_request_name(r.kind)) + ",";
  EXPECT_EQ(kinds,
            "pane_append,pane_set_colour,transmit_edit,transmit_remove_first,show_picture,set_menu_check,"
            "timer_started,message_box,open_document,open_audio_settings,beep,show_alert,set_callmode_layout,"
            "heard_list_add,heard_list_delete,timer_stopped,set_title,quit,");
  EXPECT_EQ(ui.text(Pane::Receive), "ab");
  EXPECT_EQ(ui.text(Pane::Transmit), "");  // the layout switch empties the pane
  EXPECT_EQ(ui.messageBoxes.at(0).first, "Caption");
  EXPECT_EQ(ui.messageBoxes.at(0).second, "Text");
  EXPECT_EQ(ui.alertsOpen.at(0).second, "wake up");
  EXPECT_EQ(ui.pictures[kCmdTx], Picture::TxOn);
  EXPECT_EQ(ui.heardList, std::vector<std::string>{"allcall"});
  EXPECT_EQ(ui.quitCode, 1);
}

TEST(UiQueue, TextRingWrapsAndAFullQueueRefusesTextFirst) {
  VirtualClock clock;
  UiQueue q(clock, 2000, 200 * 1024);
  HeadlessUi ui;
  std::string all;
  // Texts of 20 kB wrap around the ring many times.
  for (int round = 0; round < 50; ++round) {
    const std::string t = std::string(19999, static_cast<char>('a' + round % 26)) + "|";
    q.pane_append(Pane::Monitor, kKeepColour, t);
    q.pane_append(Pane::Monitor, kKeepColour, t);
    all += t + t;
    q.deliver(ui);
  }
  EXPECT_EQ(ui.text(Pane::Monitor), all);
  EXPECT_EQ(q.dropped(), 0u);
  // Cursor moves fill the ring up to the room kept for state...
  for (int i = 0; i < 2000; ++i) q.mouse_move();
  EXPECT_EQ(q.dropped(), 2000u - 976u);
  EXPECT_FALSE(q.lost_state());
  // ...which a picture may still use.
  q.show_picture(kCmdRx, Picture::RxOn);
  EXPECT_FALSE(q.lost_state());
  EXPECT_EQ(q.deliver(ui), 977u);
  EXPECT_EQ(ui.pictures[kCmdRx], Picture::RxOn);
}

TEST(UiQueue, ClicksHaveTheirOwnRingAndARepeatedSwitchIsTheOnlyOneMerged) {
  VirtualClock clock;
  UiQueue q(clock, 1500, 1024);
  for (int i = 0; i < 5000; ++i) q.mouse_move();  // the request ring is full
  q.post_click(kCmdTx);
  for (int i = 0; i < 300; ++i) q.post_click(kCmdRx);  // the tone generator, every boundary
  EXPECT_EQ(q.dropped_clicks(), 0u);
  EXPECT_EQ(q.take_click(), std::optional<int>(kCmdTx));
  int rx = 0;
  while (auto c = q.take_click()) rx += *c == kCmdRx;
  EXPECT_EQ(rx, 255);
}

TEST(UiQueue, WakesTheWindowOnceUntilItReads) {
  VirtualClock clock;
  UiQueue q(clock);
  ASSERT_GE(q.wake_fd(), 0);
  EXPECT_FALSE(readable(q.wake_fd()));
  q.mouse_move();
  q.post_click(kCmdRx);
  q.start_timer(Timer::Reply, 10);
  EXPECT_TRUE(readable(q.wake_fd()));
  q.reset_wake();
  EXPECT_FALSE(readable(q.wake_fd()));
  q.beep(1, 1);
  EXPECT_TRUE(readable(q.wake_fd()));
}

// A window that stops draining while the tone generator and the operator go
// on: requests are lost, and the pump rebuilds the window from the station.
TEST(StationDriver, OverflowThenRecoveryLeavesTheTransmitPaneEqualToTheQueue) {
  HeadlessUi ui;
  StationDriver d({}, ui);
  Station& s = d.station_internals();
  d.render_transmission();  // the generator takes text only while transmitting
  std::string typed;
  for (int i = 0; i < 3000; ++i) typed += static_cast<char>('a' + i % 26);
  d.transmit_type(typed);
  ui.paneText[Pane::Transmit] = typed;
  d.command(kCmdCqPrint);
  // The window is busy: 25000 characters of received text pile up, and the
  // tone generator takes characters all the while.
  std::vector<float> buf(128);
  for (int i = 0; i < 25000; ++i) {
    s.ui().pane_append(Pane::Receive, kReceivedGreen, "x");
    if (i % 20 == 0) s.output_callback(buf.data(), 64);
  }
  for (int i = 0; i < 20000; ++i) s.ui().show_picture(kCmdQtc, i % 2 ? Picture::QtcOn : Picture::QtcOff);
  ASSERT_TRUE(s.ui().lost_state());
  // The operator edits the widget meanwhile: position 5 of what it shows.
  d.transmit_edit(5, 0, "#");
  ui.paneText[Pane::Transmit].insert(5, "#");
  d.pump();
  EXPECT_FALSE(s.ui().lost_state());
  EXPECT_EQ(ui.text(Pane::Transmit), d.transmit_text());
  EXPECT_EQ(ui.pictures[kCmdQtc], Picture::QtcOn);
  EXPECT_FALSE(ui.menuChecks[kCmdCqPrint]);
  // Requests flow again, and edits land where the operator sees them.
  for (int i = 0; i < 200; ++i) s.output_callback(buf.data(), 64);
  const std::string before = ui.text(Pane::Transmit);
  d.transmit_edit(100, 0, "<");
  ui.paneText[Pane::Transmit].insert(100, "<");
  d.pump();
  EXPECT_EQ(ui.text(Pane::Transmit), d.transmit_text());
  const std::string after = ui.text(Pane::Transmit);
  EXPECT_EQ(after.substr(after.find('<') + 1, 20), before.substr(100, 20));
}

TEST(StationDriver, TheRxClickIsNeverLostWhenTheWindowIsStuck) {
  HeadlessUi ui;
  StationDriver d({}, ui);
  Station& s = d.station_internals();
  s.receiver.SignalLevel = 1000;
  d.transmit_type("hi");
  ASSERT_EQ(d.command(kCmdTx), CommandOutcome::Done);
  ASSERT_EQ(d.status().link, LinkState::Transmitting);
  // The window stops draining while a flood of text arrives; the queue runs
  // empty on the air and the generator clicks RX.
  for (int i = 0; i < 40000; ++i) s.ui().pane_append(Pane::Receive, kReceivedGreen, "x");
  std::vector<float> buf(128);
  for (int i = 0; i < 2000 && s.tone.emptyBoundaries == 0; ++i) s.output_callback(buf.data(), 64);
  ASSERT_GT(s.tone.emptyBoundaries.load(), 0u);
  d.pump();
  EXPECT_EQ(d.status().link, LinkState::Receiving);
}

TEST(UiQueue, ProducerThreadNeverWaitsForTheWindow) {
  HeadlessUi ui;
  StationDriver d({}, ui);
  d.hold_posted_clicks(true);  // the RX clicks of the empty queue are not wanted here
  Station& s = d.station_internals();
  d.render_transmission();
  std::string typed(3000, 'e');
  d.transmit_type(typed);
  std::thread audio([&] {
    std::vector<float> buf(128);
    while (!s.transmit_text().empty()) s.output_callback(buf.data(), 64);
  });
  // The window drains while the audio thread produces.
  ui.paneText[Pane::Transmit] = typed;
  while (audio.joinable()) {
    d.pump();
    if (s.transmit_text().empty()) audio.join();
  }
  d.pump();
  EXPECT_EQ(ui.text(Pane::Receive), typed);
  EXPECT_EQ(ui.text(Pane::Transmit), "");
}

TEST(Station, SpeedAndOptionCommandsSetValuesAndCheckMarks) {
  HeadlessUi ui;
  StationDriver d({}, ui);
  Station& s = d.station_internals();
  d.command(kCmdSpeed3);
  EXPECT_EQ(s.mode.speedFactor.load(), 2.0f);
  d.command(kCmdAgcFast);
  d.command(kCmdAgcOff);  // AGC off leaves agcFast as it was
  EXPECT_TRUE(s.options.agcOff);
  EXPECT_TRUE(s.options.agcFast);
  d.command(kCmdHitParade6);
  EXPECT_EQ(s.options.hitParadeMinimum.load(), 6);
  d.command(kCmdTextColourOff);
  EXPECT_FALSE(s.options.textColour);
  d.command(kCmdWaterfallFast);
  EXPECT_EQ(s.options.waterfallInterval.load(), 20);
  EXPECT_TRUE(ui.menuChecks[kCmdSpeed3]);
  EXPECT_FALSE(ui.menuChecks[kCmdSpeed6]);
  EXPECT_TRUE(ui.menuChecks[kCmdAgcOff]);
  EXPECT_FALSE(ui.menuChecks[kCmdAgcFast]);
  EXPECT_TRUE(ui.menuChecks[kCmdHitParade6]);
  EXPECT_TRUE(ui.menuChecks[kCmdTextColourOff]);
  EXPECT_TRUE(d.timer(Timer::Display).running);
  EXPECT_EQ(d.timer(Timer::Display).periodMs, 20);
}

}  // namespace
}  // namespace quorvel
