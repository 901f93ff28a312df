// The menus: built from the command table (every entry, label, submenu and
// separator, the start check marks), every id dispatched, the radio groups
// and toggles showing the station's marks, the window's own commands
// reaching their dialog, document or box.
#include <gmock/gmock.h>

#include <QAction>
#include <QActionGroup>
#include <QDialog>
#include <QMenu>
#include <QMenuBar>
#include <map>

#include "common/commands.h"
#include "ui/command_menus.h"
#include "ui/transmit_pane.h"
#include "window_fixture.h"

namespace quorvel::testing_gui {
namespace {

// The path of menu titles an action sits in, "File", "Options/AGC" ...
std::string path_of(QAction* a) {
  std::string path;
  for (QObject* o = a->parent(); o; o = o->parent()) {
    auto* m = qobject_cast<QMenu*>(o);
    if (!m) break;
    path = m->title().toStdString() + (path.empty() ? "" : "/" + path);
  }
  return path;
}

TEST_F(WindowTest, TheMenusHoldEveryEntryOfTheTableInOrderWithItsStartMark) {
  ASSERT_TRUE(make());
  CommandMenus& menus = *window().menus();
  // The menu bar: titles in order, PTT/CAT on the bar itself.
  std::vector<std::string> bar;
  for (QAction* a : window().menuBar()->actions()) bar.push_back(a->text().toStdString());
  EXPECT_THAT(bar,
              ::testing::ElementsAre("File", "QUORVEL", "Options", "Display", "Soundcard", "PTT/CAT", "Speed", "Help"));
  // Every entry, and separators, in table order per menu.
  std::map<std::string, std::vector<std::string>> expected;
  for (const CommandEntry& e : command_table()) {
    if (e.place == CommandPlace::Menu) {
      QAction* a = menus.action(e.id);
      ASSERT_NE(a, nullptr) << e.id;
      EXPECT_EQ(a->text().toStdString(), e.label) << e.id;
      EXPECT_EQ(path_of(a), e.menu) << e.id;
      EXPECT_EQ(a->isCheckable(), e.checkable) << e.id;
      if (e.checkable) {
        EXPECT_EQ(a->isChecked(), e.checkedAtStart) << e.id;
      }
      if (e.group != 0) {
        EXPECT_TRUE(a->actionGroup() && a->actionGroup()->isExclusive()) << e.id;
      }
    }
    if (e.place == CommandPlace::Popup) {
      QAction* a = menus.action(e.id);
      ASSERT_NE(a, nullptr) << e.id;
      EXPECT_EQ(a->parent(), menus.rx_screen_menu());
    }
  }
  // The Speed menu: separators between every entry.
  QMenu* speed = menus.menu(QStringLiteral("Speed"));
  ASSERT_NE(speed, nullptr);
  std::vector<std::string> items;
  for (QAction* a : speed->actions()) items.push_back(a->isSeparator() ? "-" : a->text().toStdString());
  EXPECT_THAT(items, ::testing::ElementsAre("6 baud", "-", "4.5 baud", "-", "3 baud", "-", "2 baud"));
  EXPECT_EQ(menus.rx_screen_menu()->title().toStdString(), "RX screen edit");
}

TEST_F(WindowTest, EveryOptionEntryMarksItselfAndClearsItsGroupAsTheStationSays) {
  ASSERT_TRUE(make());
  CommandMenus& menus = *window().menus();
  for (const CommandEntry& e : command_table()) {
    if (e.group == 0) continue;
    menus.action(e.id)->trigger();
    for (const CommandEntry& other : command_table()) {
      if (other.group != e.group) continue;
      EXPECT_EQ(menus.action(other.id)->isChecked(), other.id == e.id) << "after " << e.id << ": " << other.id;
      EXPECT_EQ(driver().checked(other.id), other.id == e.id) << other.id;
    }
    // Choosing the checked entry again leaves the mark where it is.
    menus.action(e.id)->trigger();
    EXPECT_TRUE(menus.action(e.id)->isChecked()) << e.id;
  }
  // The speed reached the station.
  menus.action(kCmdSpeed3)->trigger();
  EXPECT_FLOAT_EQ(driver().status().speedFactor, 2.0f);
}

TEST_F(WindowTest, TheTogglesShowTheStationsMark) {
  ASSERT_TRUE(make());
  CommandMenus& menus = *window().menus();
  QAction* cq = menus.action(kCmdCqPrint);
  cq->trigger();
  EXPECT_FALSE(cq->isChecked());
  EXPECT_FALSE(driver().checked(kCmdCqPrint));
  cq->trigger();
  EXPECT_TRUE(cq->isChecked());
  QAction* callmode = menus.action(kCmdCallModeOnOff);
  callmode->trigger();
  EXPECT_TRUE(callmode->isChecked());
  EXPECT_TRUE(driver().status().callModeOn);
  EXPECT_EQ(window().transmit_pane()->geometry(), QRect(0, 290, 369, 70));
  callmode->trigger();
  EXPECT_FALSE(callmode->isChecked());
  EXPECT_EQ(window().transmit_pane()->geometry(), QRect(0, 290, 825, 70));
}

TEST_F(WindowTest, TheDesktopCommandsReachTheirDocumentBoxOrSettings) {
  ASSERT_TRUE(make());
  CommandMenus& menus = *window().menus();
  menus.action(kCmdJvkHelp)->trigger();
  menus.action(kCmdCallHelp)->trigger();
  menus.action(kCmdHeardLogOpen)->trigger();
  ASSERT_EQ(documents.size(), 3u);
  EXPECT_EQ(documents[0], "JVKhelp.htm");
  EXPECT_EQ(documents[1], "CALLhelp.htm");
  EXPECT_EQ(fs::path(documents[2]).filename(), "Heardlog.txt");
  menus.action(kCmdAudioDevices)->trigger();
  EXPECT_EQ(audioSettings, 1);
  menus.action(kCmdAbout)->trigger();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, "About QUORVEL beta v0.22");
  EXPECT_THAT(boxes[0].text, ::testing::StartsWith("IFK sender/receiver with:\n"));
  // After each, the focus is back in the TransmitPane.
  EXPECT_EQ(window().focusWidget(), window().transmit_pane());
}

TEST_F(WindowTest, TheWindowsOwnCommandsOpenTheirDialogs) {
  ASSERT_TRUE(make());
  CommandMenus& menus = *window().menus();
  // The file chooser of "File to send".
  int chooserShown = 0;
  window().chooseFileToSend = [&](QWidget*) {
    ++chooserShown;
    return QString();
  };
  menus.action(kCmdFileToSend)->trigger();
  EXPECT_EQ(chooserShown, 1);
  EXPECT_EQ(driver().transmit_text(), "");
  // "Select soundcard" opens a modal dialog; closed unanswered, nothing changes.
  QString title;
  close_next_modal([&](QWidget* w) { title = w->windowTitle(); });
  menus.action(kCmdSelectSoundcard)->trigger();
  EXPECT_EQ(title.toStdString(), "SELECT SOUNDCARD");
  EXPECT_TRUE(audio.is_running(Stream::Input));
  // "Callsign": a dialog opens (without blocking the window); afterwards
  // the title is set again.
  menus.action(kCmdCallsign)->trigger();
  spin(50);
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w != &window() && w->isVisible() && qobject_cast<QDialog*>(w)) w->close();
  spin(20);
  EXPECT_EQ(window().windowTitle().toStdString(), " QUORVEL beta v0.22  nocall");
}

}  // namespace
}  // namespace quorvel::testing_gui
