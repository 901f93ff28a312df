// The CallMode layout in the real window: the TransmitPane narrows and
// widens again (emptied each time, with the focus), the tabs and the four
// buttons come and go, the display's scale follows at once, and a thousand
// switches leave nothing behind. The QTC and QTH buttons: the flash of their
// pictures and their right-click dialogs.
#include <gmock/gmock.h>

#include <QContextMenuEvent>
#include <QMenu>
#include <QTest>
#include <malloc.h>

#include <QPixmapCache>

#include "common/commands.h"
#include "ui/callmode/callmode_layout.h"
#include "ui/command_menus.h"
#include "ui/dialogs/profile_dialog.h"
#include "ui/display/display_widget.h"
#include "ui/picture_button.h"
#include "ui/transmit_pane.h"
#include "window_fixture.h"

namespace quorvel::testing_gui {
namespace {

void flush_deletions() {
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QCoreApplication::processEvents();
}

// The grey of the frequency scale's frame, at a point of the display's image.
bool scale_grey_at(MainWindow& w, int x, int y) { return w.display()->frame().pixel(x, y) == qRgb(128, 128, 128); }

TEST_F(WindowTest, CallModeNarrowsTheTransmitPaneAndWidensItAgain) {
  ASSERT_TRUE(make());
  MainWindow& w = window();
  // Timers stand still: only the layout change may redraw the scale.
  driver().command(kCmdPause);
  spin();
  QTest::keyClicks(w.transmit_pane(), "typed before");
  EXPECT_EQ(driver().transmit_text(), "typed before");
  EXPECT_TRUE(scale_grey_at(w, 820, 400));

  const struct {
    int width;
    bool callMode;
  } steps[] = {{369, true}, {825, false}, {369, true}, {825, false}};
  for (const auto& step : steps) {
    SCOPED_TRACE(step.width);
    w.menus()->action(kCmdCallModeOnOff)->trigger();
    spin();
    TransmitPane* pane = w.transmit_pane();
    EXPECT_EQ(pane->geometry(), QRect(0, 290, step.width, 70));
    EXPECT_TRUE(pane->isVisible());
    EXPECT_EQ(pane->toPlainText(), QString()) << "a new pane is empty, as the station's queue";
    EXPECT_EQ(driver().transmit_text(), "");
    EXPECT_EQ(QApplication::focusWidget(), pane);
    EXPECT_EQ(w.menus()->action(kCmdCallModeOnOff)->isChecked(), step.callMode);
    CallModeLayout* cm = w.callmode_layout();
    EXPECT_EQ(cm != nullptr, step.callMode);
    // The scale's right edge: 365 in CallMode, 820 without.
    EXPECT_EQ(scale_grey_at(w, 365, 400), step.callMode);
    EXPECT_EQ(scale_grey_at(w, 820, 400), !step.callMode);
    if (cm) {
      EXPECT_EQ(cm->tabs()->geometry(), QRect(370, 290, 455, 198));
      EXPECT_EQ(cm->tabs()->parentWidget(), w.client());
      EXPECT_TRUE(cm->tabs()->isVisible());
      for (int command : {kCmdCallMode, kCmdCq, kCmdSound, kCmdMsgRx}) {
        ASSERT_NE(cm->button(command), nullptr);
        EXPECT_TRUE(cm->button(command)->isVisible());
        EXPECT_EQ(cm->button(command)->geometry().top(), 490);
      }
    }
    // What is typed now goes into the new pane and the queue.
    QTest::keyClicks(pane, "abc");
    EXPECT_EQ(driver().transmit_text(), "abc");
    // The picture buttons and the slider stay above everything else.
    for (int command : {kCmdTx, kCmdRx, kCmdPause, kCmdQtc, kCmdQth})
      EXPECT_EQ(w.client()->childAt(w.button(command)->geometry().center()), w.button(command)) << command;
  }
  flush_deletions();
  EXPECT_TRUE(w.client()->findChildren<CallModeTabs*>().isEmpty());
  // Only the window's own picture buttons are left.
  for (PictureButton* b : w.client()->findChildren<PictureButton*>()) EXPECT_EQ(w.button(b->command()), b);
  EXPECT_EQ(w.client()->findChildren<TransmitPane*>().size(), 1);
}

std::size_t heap_in_use() { return ::mallinfo2().uordblks; }

TEST_F(WindowTest, CallModeOnAndOffAThousandTimesLeavesNothingBehind) {
  ASSERT_TRUE(make());
  MainWindow& w = window();
  auto cycle = [&] {
    w.route(kCmdCallModeOnOff);
    spin(0);
    ui().pane_append(Pane::Monitor, kKeepColour, "some text\n");
    ui().heard_list_add("dl1abc");
    w.route(kCmdCallModeOnOff);
    spin(0);
    flush_deletions();
  };
  // Qt's style keeps pictures of the scroll bars it drew, per palette, and
  // each new pane has a palette of its own: that cache (bounded by its
  // limit) would hide or fake a leak here.
  const int cacheLimit = QPixmapCache::cacheLimit();
  QPixmapCache::setCacheLimit(0);
  QPixmapCache::clear();
  for (int i = 0; i < 20; ++i) cycle();
  const auto widgets = QApplication::allWidgets().size();
  const auto objects = w.findChildren<QObject*>().size();
  const std::size_t before = heap_in_use();
  for (int i = 0; i < 1000; ++i) cycle();
  EXPECT_EQ(QApplication::allWidgets().size(), widgets);
  EXPECT_EQ(w.findChildren<QObject*>().size(), objects);
  const std::size_t after = heap_in_use();
  // Qt's own tables settle at a few hundred KiB; one pane or tab strip
  // left behind per switch would be several MiB.
  EXPECT_LT(after, before + 1024 * 1024) << "the heap grew by " << (after - before) / 1024 << " KiB";
  EXPECT_EQ(w.transmit_pane()->width(), 825);
  QPixmapCache::setCacheLimit(cacheLimit);
}

TEST_F(WindowTest, QtcAndQthFlashAndInsertTheirText) {
  ASSERT_TRUE(make());
  MainWindow& w = window();
  driver().profile_dialog_ok(ProfileText::Qtc, "op Ann");
  driver().profile_dialog_ok(ProfileText::Qth, "Boston");
  QTest::keyClicks(w.transmit_pane(), "k1abc de nocall");

  const struct {
    int command;
    Picture on, off;
    const char* text;
  } cases[] = {{kCmdQtc, Picture::QtcOn, Picture::QtcOff, "k1abc de nocall op Ann"},
               {kCmdQth, Picture::QthOn, Picture::QthOff, "k1abc de nocall op Ann Boston"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    QTest::mouseClick(w.button(c.command), Qt::LeftButton);
    spin();
    EXPECT_EQ(w.button(c.command)->picture(), c.on);
    EXPECT_EQ(driver().transmit_text(), c.text);
    EXPECT_EQ(w.transmit_pane()->toPlainText(), QString::fromLatin1(c.text));
    // 99 ms later it still shows ON; at 100 ms both show OFF. (The window's
    // timer waits real time: it fires within each spin, finding the virtual
    // clock where the test put it.)
    clock.advance_ms(99);
    spin(150);
    EXPECT_EQ(w.button(c.command)->picture(), c.on);
    clock.advance_ms(1);
    spin(150);
    EXPECT_EQ(w.button(c.command)->picture(), c.off);
    EXPECT_EQ(w.button(kCmdQtc)->picture(), Picture::QtcOff);
    EXPECT_EQ(w.button(kCmdQth)->picture(), Picture::QthOff);
  }
}

// A right click on QTC or QTH opens its dialog; on another picture button,
// also one of CallMode, "RX screen edit".
TEST_F(WindowTest, RightClicksOnThePictureButtons) {
  ASSERT_TRUE(make());
  MainWindow& w = window();
  auto right_click = [](QWidget* target) {
    QContextMenuEvent e(QContextMenuEvent::Mouse, QPoint(5, 5), target->mapToGlobal(QPoint(5, 5)));
    QCoreApplication::sendEvent(target, &e);
    spin();
  };
  auto open_dialog_titles = [] {
    QStringList titles;
    for (QWidget* top : QApplication::topLevelWidgets())
      if (auto* d = qobject_cast<ui::ProfileDialog*>(top); d && d->isVisible()) titles << d->windowTitle();
    return titles;
  };
  right_click(w.button(kCmdQtc));
  EXPECT_THAT(open_dialog_titles(), ::testing::Contains(QStringLiteral("QTC message")));
  right_click(w.button(kCmdQth));
  EXPECT_THAT(open_dialog_titles(), ::testing::Contains(QStringLiteral("QTH, location")));
  EXPECT_FALSE(w.menus()->rx_screen_menu()->isVisible());
  right_click(w.button(kCmdTx));
  EXPECT_TRUE(w.menus()->rx_screen_menu()->isVisible());
  w.menus()->rx_screen_menu()->hide();
  // The CallMode buttons leave the right click to the client area below.
  w.route(kCmdCallModeOnOff);
  spin(0);
  ASSERT_NE(w.callmode_layout(), nullptr);
  right_click(w.callmode_layout()->button(kCmdCq));
  EXPECT_TRUE(w.menus()->rx_screen_menu()->isVisible());
  w.menus()->rx_screen_menu()->hide();
  for (QWidget* top : QApplication::topLevelWidgets())
    if (qobject_cast<ui::ProfileDialog*>(top)) top->close();
}

}  // namespace
}  // namespace quorvel::testing_gui
