// The panes: Enter and Esc in the TransmitPane, its mirror of the transmit
// queue while the tone generator takes characters on another thread, "File
// to send", the "RX screen edit" commands, received markup shown as it
// came, and the ReceivePane's bound.
#include <gmock/gmock.h>

#include <QClipboard>
#include <QMessageBox>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <atomic>
#include <thread>

#include "common/commands.h"
#include "ui/command_menus.h"
#include "ui/desktop_requests.h"
#include "ui/receive_pane.h"
#include "ui/transmit_pane.h"
#include "window_fixture.h"

namespace quorvel::testing_gui {
namespace {

TEST_F(WindowTest, EnterTransmitsAndEscReceivesWithoutTypingALineBreak) {
  ASSERT_TRUE(make());
  TransmitPane* t = window().transmit_pane();
  QTest::keyClicks(t, "cq de nocall");
  EXPECT_EQ(driver().transmit_text(), "cq de nocall");
  QTest::keyClick(t, Qt::Key_Return);
  spin();
  EXPECT_EQ(driver().status().link, LinkState::Transmitting);
  // The station framed the text; Enter typed nothing into it.
  EXPECT_EQ(driver().transmit_text(), " \nnocall:cq de nocall\n ");
  EXPECT_EQ(t->queue_text(), driver().transmit_text());
  QTest::keyClick(t, Qt::Key_Escape);
  spin();
  EXPECT_EQ(driver().status().link, LinkState::Receiving);
  EXPECT_EQ(window().focusWidget(), t);
  // Enter (keypad) in an empty pane still presses TX.
  t->clear();
  EXPECT_EQ(driver().transmit_text(), "");
  QTest::keyClick(t, Qt::Key_Enter);
  spin();
  EXPECT_EQ(driver().status().link, LinkState::Transmitting);
  EXPECT_EQ(t->queue_text(), driver().transmit_text());
}

TEST_F(WindowTest, PastedLineBreaksStayAndCharactersBeyondWindows1252BecomeQuestionMarks) {
  ASSERT_TRUE(make());
  TransmitPane* t = window().transmit_pane();
  t->insertPlainText(QString::fromUtf8("line one\nline two \u00e9\u20ac \U0001F600!"));
  EXPECT_EQ(driver().transmit_text(), "line one\nline two \xe9\x80 ?!");
  EXPECT_EQ(t->queue_text(), driver().transmit_text());
}

TEST_F(WindowTest, EditsWhileTheToneGeneratorTakesCharactersEndEqualToTheQueue) {
  ASSERT_TRUE(make());
  TransmitPane* t = window().transmit_pane();
  std::string start;
  for (int i = 0; i < 40; ++i) start += "abcdefghij";
  t->insertPlainText(QString::fromStdString(start));
  QTest::keyClick(t, Qt::Key_Return);
  spin();
  ASSERT_EQ(driver().status().link, LinkState::Transmitting);
  std::atomic<bool> stop{false};
  std::atomic<int> buffers{0};
  std::thread generator([&] {
    std::vector<float> out(128);
    while (!stop.load()) {
      audio.run_output(out.data(), 64);
      ++buffers;
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  });
  // The operator types at the end, in the middle and near the start, and
  // deletes a selection, while characters go.
  for (int round = 0; round < 30; ++round) {
    QTextCursor c = t->textCursor();
    switch (round % 4) {
      case 0: c.movePosition(QTextCursor::End); break;
      case 1: c.setPosition(std::min(3, static_cast<int>(t->toPlainText().size()))); break;
      case 2: c.setPosition(static_cast<int>(t->toPlainText().size()) / 2); break;
      case 3:
        c.setPosition(static_cast<int>(t->toPlainText().size()) / 3);
        c.setPosition(std::min(static_cast<int>(t->toPlainText().size()), c.position() + 4), QTextCursor::KeepAnchor);
        break;
    }
    t->setTextCursor(c);
    QTest::keyClicks(t, round % 4 == 3 ? "" : "XY");
    if (round % 4 == 3) QTest::keyClick(t, Qt::Key_Delete);
    spin(5);
  }
  stop = true;
  generator.join();
  spin(50);
  EXPECT_GT(buffers.load(), 100);
  EXPECT_LT(driver().transmit_text().size(), start.size() + 60);  // characters were taken
  EXPECT_EQ(t->queue_text(), driver().transmit_text());
}

TEST_F(WindowTest, FileToSendInsertsTheBracketedNameAndAtMost20000Bytes) {
  ASSERT_TRUE(make());
  TransmitPane* t = window().transmit_pane();
  const fs::path big = folder / "big.txt";
  {
    std::ofstream out(big, std::ios::binary);
    for (int i = 0; i < 50000; ++i) out << static_cast<char>('a' + i % 26);
  }
  window().chooseFileToSend = [&](QWidget*) { return QString::fromStdString(big.string()); };
  window().route(kCmdFileToSend);
  std::string expected = "[big.txt]";
  for (int i = 0; i < 20000; ++i) expected += static_cast<char>('a' + i % 26);
  EXPECT_EQ(driver().transmit_text(), expected);
  EXPECT_EQ(t->queue_text(), expected);

  // A good small file at the caret, replacing the selection; CR LF as LF.
  t->clear();
  QTest::keyClicks(t, "before after");
  QTextCursor c = t->textCursor();
  c.setPosition(7);
  c.setPosition(12, QTextCursor::KeepAnchor);  // "after"
  t->setTextCursor(c);
  const fs::path small = folder / "note.txt";
  std::ofstream(small, std::ios::binary) << "one\r\ntwo\r\n";
  window().chooseFileToSend = [&](QWidget*) { return QString::fromStdString(small.string()); };
  window().route(kCmdFileToSend);
  EXPECT_EQ(driver().transmit_text(), "before [note.txt]one\ntwo\n");
  EXPECT_EQ(t->queue_text(), driver().transmit_text());

  // A file that went away: nothing.
  fs::remove(small);
  window().route(kCmdFileToSend);
  EXPECT_EQ(driver().transmit_text(), "before [note.txt]one\ntwo\n");
}

TEST_F(WindowTest, CopyPasteAndSelectAllActOnTheReceivePane) {
  ASSERT_TRUE(make());
  ReceivePane* r = window().receive_pane();
  ui().pane_append(Pane::Receive, kReceivedGreen, "hello band");
  CommandMenus& menus = *window().menus();
  QApplication::clipboard()->setText(QStringLiteral("old"));
  // Copy with nothing selected leaves the clipboard alone.
  menus.action(kCmdCopy)->trigger();
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(), "old");
  // Select All pauses first, then selects everything.
  menus.action(kCmdSelectAll)->trigger();
  EXPECT_EQ(driver().status().link, LinkState::Paused);
  EXPECT_EQ(r->textCursor().selectedText().toStdString(), "hello band");
  menus.action(kCmdCopy)->trigger();
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(), "hello band");
  // Select All while paused keeps the pause.
  menus.action(kCmdSelectAll)->trigger();
  EXPECT_EQ(driver().status().link, LinkState::Paused);
  // Paste replaces the selection with the clipboard text, plain.
  QApplication::clipboard()->setText(QStringLiteral("<i>pasted</i>"));
  menus.action(kCmdPaste)->trigger();
  EXPECT_EQ(r->toPlainText().toStdString(), "<i>pasted</i>");
}

TEST_F(WindowTest, ReceivedMarkupIsShownAsItCameInItsColour) {
  ASSERT_TRUE(make());
  ReceivePane* r = window().receive_pane();
  ui().pane_append(Pane::Receive, kEchoRed, "sent ");
  ui().pane_append(Pane::Receive, kReceivedGreen, "<b>bold</b> &amp; <img src=x>");
  ui().pane_append(Pane::Receive, kKeepColour, "!");
  EXPECT_EQ(r->toPlainText().toStdString(), "sent <b>bold</b> &amp; <img src=x>!");
  const auto colour_at = [&](int pos) {
    QTextCursor c(r->document());
    c.setPosition(pos + 1);
    return c.charFormat().foreground().color();
  };
  EXPECT_EQ(colour_at(0), QColor(220, 0, 0));
  EXPECT_EQ(colour_at(5), QColor(0, 120, 0));
  EXPECT_EQ(colour_at(static_cast<int>(r->toPlainText().size()) - 1), QColor(0, 120, 0));
  // Message boxes too take no markup.
  QMessageBox* box = show_message_box(&window(), "Caption", "<b>not bold</b>", MessageIcon::Information);
  EXPECT_EQ(box->text().toStdString(), "<b>not bold</b>");
  EXPECT_EQ(box->textFormat(), Qt::PlainText);
  box->close();
}

TEST(ReceivePaneBound, KeepsTheNewestTextCutAtWholeLines) {
  ReceivePane pane(nullptr, QColor(255, 250, 205), 1000);
  for (int i = 0; i < 500; ++i)
    pane.append_plain(QColor(0, 120, 0), QStringLiteral("line %1\n").arg(i, 4, 10, QLatin1Char('0')));
  const QString text = pane.toPlainText();
  EXPECT_LE(text.size(), 1000 + 1000 / 16);
  EXPECT_GE(text.size(), 1000 - 1000 / 4);
  EXPECT_TRUE(text.startsWith(QStringLiteral("line "))) << text.left(20).toStdString();
  EXPECT_TRUE(text.endsWith(QStringLiteral("line 0499\n")));
  // One endless line (a receiver printing noise) is cut inside the line.
  ReceivePane noise(nullptr, QColor(255, 250, 205), 1000);
  for (int i = 0; i < 3000; ++i) noise.append_plain(QColor(), QStringLiteral("x"));
  EXPECT_LE(noise.toPlainText().size(), 1000 + 1000 / 16);
}

}  // namespace
}  // namespace quorvel::testing_gui
