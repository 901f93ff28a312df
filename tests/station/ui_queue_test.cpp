#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "station/headless_ui.h"
#include "station/station.h"
#include "station/ui_queue.h"

namespace quorvel {
namespace {

TEST(UiQueue, DeliversEveryKindInOrder) {
  UiQueue q;
  HeadlessUi ui;
  q.pane_append(Pane::Receive, kEchoRed, "ab");
  q.pane_set_colour(Pane::Receive, kSentenceBlue);
  q.transmit_edit(0, 0, "hello", true);
  q.transmit_remove_first();
  q.show_picture(kCmdTx, Picture::TxOn);
  q.set_menu_check(445, true);
  q.post_click(kCmdRx);
  q.start_timer(Timer::Reply, 1234);
  q.message_box("Caption", "Text", MessageIcon::Warning);
  q.open_document("Heardlog.txt");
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
  for (const auto& r : ui.requests) kinds += r.kind + ",";
  EXPECT_EQ(kinds,
            "pane_append,pane_set_colour,transmit_edit,transmit_remove_first,show_picture,set_menu_check,post_click,"
            "start_timer,message_box,open_document,beep,show_alert,set_callmode_layout,heard_list_add,"
            "heard_list_delete,stop_timer,set_title,quit,");
  EXPECT_EQ(ui.text(Pane::Receive), "ab");
  EXPECT_EQ(ui.text(Pane::Transmit), "");  // the layout switch empties the pane
  EXPECT_EQ(ui.messageBoxes.at(0).first, "Caption");
  EXPECT_EQ(ui.messageBoxes.at(0).second, "Text");
  EXPECT_EQ(ui.alertsOpen.at(0).second, "wake up");
  EXPECT_EQ(ui.pictures[kCmdTx], Picture::TxOn);
  EXPECT_EQ(ui.heardList, std::vector<std::string>{"allcall"});
  EXPECT_EQ(ui.quitCode, 1);
}

TEST(UiQueue, TextRingWrapsAndFullQueueDropsAndCounts) {
  UiQueue q(8, 64);
  HeadlessUi ui;
  std::string all;
  // Texts of 20 bytes wrap around a 64-byte ring many times.
  for (int round = 0; round < 50; ++round) {
    const std::string t = std::string(19, static_cast<char>('a' + round % 26)) + "|";
    q.pane_append(Pane::Monitor, kKeepColour, t);
    q.pane_append(Pane::Monitor, kKeepColour, t);
    all += t + t;
    q.deliver(ui);
  }
  EXPECT_EQ(ui.text(Pane::Monitor), all);
  EXPECT_EQ(q.dropped(), 0u);
  for (int i = 0; i < 10; ++i) q.mouse_move();  // 8 fit
  q.pane_append(Pane::Receive, kBlack, std::string(100, 'x'));  // larger than the ring
  EXPECT_EQ(q.dropped(), 3u);
  EXPECT_EQ(q.deliver(ui), 8u);
}

TEST(UiQueue, ProducerThreadNeverWaitsForTheWindow) {
  Station s;
  HeadlessUi ui;
  std::string typed(3000, 'e');
  s.transmit_type(typed);
  std::thread audio([&] {
    std::vector<float> buf(128);
    while (!s.transmit_text().empty()) s.output_callback(buf.data(), 64);
  });
  // The window drains while the audio thread produces.
  ui.paneText[Pane::Transmit] = typed;
  while (audio.joinable()) {
    s.deliver_ui(ui);
    if (s.transmit_text().empty()) audio.join();
  }
  s.deliver_ui(ui);
  EXPECT_EQ(ui.text(Pane::Receive), typed);
  EXPECT_EQ(ui.text(Pane::Transmit), "");
}

TEST(Station, SpeedAndOptionCommandsSetValuesAndCheckMarks) {
  Station s;
  HeadlessUi ui;
  s.command(447);
  EXPECT_EQ(s.mode.speedFactor.load(), 2.0f);
  s.command(410);
  s.command(409);  // AGC off leaves agcFast as it was
  EXPECT_TRUE(s.options.agcOff);
  EXPECT_TRUE(s.options.agcFast);
  s.command(441);
  EXPECT_EQ(s.options.hitParadeMinimum.load(), 6);
  s.command(454);
  EXPECT_FALSE(s.options.textColour);
  s.command(412);
  EXPECT_EQ(s.options.waterfallInterval.load(), 20);
  s.deliver_ui(ui);
  EXPECT_TRUE(ui.menuChecks[447]);
  EXPECT_FALSE(ui.menuChecks[445]);
  EXPECT_TRUE(ui.menuChecks[409]);
  EXPECT_FALSE(ui.menuChecks[410]);
  EXPECT_TRUE(ui.menuChecks[441]);
  EXPECT_TRUE(ui.menuChecks[454]);
  EXPECT_TRUE(ui.timer(Timer::Display).running);
  EXPECT_EQ(ui.timer(Timer::Display).periodMs, 20);
}

}  // namespace
}  // namespace quorvel
