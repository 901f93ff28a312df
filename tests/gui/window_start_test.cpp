// The program's start and end: the first start in an empty folder, the
// place and size of every control, the fixed frame, a sound device that
// cannot be opened, and the shutdown that runs once whatever ends it.
#include <gmock/gmock.h>

#include <QLayout>
#include <QMenuBar>
#include <QFontMetrics>
#include <QPalette>

#include "common/commands.h"
#include "station/setup_file.h"
#include "ui/brightness_slider.h"
#include "ui/display/display_widget.h"
#include "ui/picture_button.h"
#include "ui/receive_pane.h"
#include "ui/transmit_pane.h"
#include "window_fixture.h"

namespace quorvel::testing_gui {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

TEST_F(WindowTest, FirstStartInAnEmptyFolderWritesTheDefaultsAndShowsNocall) {
  ASSERT_TRUE(fs::is_empty(folder));
  ASSERT_TRUE(make());
  EXPECT_TRUE(fs::exists(folder / "QUORVEv022_setup.txt"));
  EXPECT_EQ(window().windowTitle().toStdString(), " QUORVEL beta v0.22  nocall");
  EXPECT_TRUE(window().isVisible());
  EXPECT_EQ(pttCatShown, 1);
  EXPECT_TRUE(boxes.empty());
  // The focus is in the TransmitPane.
  EXPECT_EQ(window().focusWidget(), window().transmit_pane());
}

TEST_F(WindowTest, TheTitleStaysPlainWhileThePttCatDialogIsOpenAndTheWindowIsHidden) {
  bool hiddenDuringDialog = false;
  std::string titleDuringDialog;
  ProgramOptions o;
  make(false);
  // The stand-in dialog looks at the window while it is "open".
  program.reset();
  o.folder = folder;
  o.audio = &audio;
  o.clock = &clock;
  o.serial = &serial;
  o.catchSignals = false;
  o.loggerMessages = false;
  Program* p = nullptr;
  o.pttCatDialog = [&] {
    hiddenDuringDialog = !p->window().isVisible();
    titleDuringDialog = p->window().windowTitle().toStdString();
  };
  program = std::make_unique<Program>(o);
  p = program.get();
  ASSERT_TRUE(program->start());
  EXPECT_TRUE(hiddenDuringDialog);
  EXPECT_EQ(titleDuringDialog, " QUORVEL beta v0.22");
}

TEST_F(WindowTest, EveryControlSitsAtItsPlace) {
  ASSERT_TRUE(make());
  MainWindow& w = window();
  EXPECT_EQ(w.client()->size(), QSize(825, 514));
  // The client area starts right below the menu bar.
  EXPECT_EQ(w.client()->geometry().top(), w.menuBar()->geometry().bottom() + 1);
  const struct {
    QWidget* widget;
    QRect rect;
  } table[] = {
      {w.receive_pane(), {0, 0, 825, 289}},      {w.transmit_pane(), {0, 290, 825, 70}},
      {w.button(kCmdTx), {704, 490, 58, 24}},    {w.button(kCmdRx), {762, 490, 58, 24}},
      {w.button(kCmdPause), {646, 490, 58, 24}}, {w.button(kCmdQtc), {297, 490, 58, 24}},
      {w.button(kCmdQth), {354, 490, 58, 24}},   {w.slider(), {10, 492, 80, 20}},
      {w.display(), {0, 0, 825, 514}},
  };
  for (const auto& row : table) {
    ASSERT_NE(row.widget, nullptr);
    EXPECT_EQ(row.widget->geometry(), row.rect) << row.widget->objectName().toStdString();
    EXPECT_TRUE(row.widget->isVisible()) << row.widget->objectName().toStdString();
    EXPECT_EQ(row.widget->parentWidget(), w.client());
  }
  // Pictures at start.
  EXPECT_EQ(w.button(kCmdTx)->picture(), Picture::TxOff);
  EXPECT_EQ(w.button(kCmdRx)->picture(), Picture::RxOn);
  EXPECT_EQ(w.button(kCmdPause)->picture(), Picture::PauseOff);
  EXPECT_EQ(w.button(kCmdQtc)->picture(), Picture::QtcOff);
  EXPECT_EQ(w.button(kCmdQth)->picture(), Picture::QthOff);
  // Colours and fonts.
  EXPECT_EQ(w.receive_pane()->palette().color(QPalette::Base), QColor(255, 250, 205));
  EXPECT_EQ(w.transmit_pane()->palette().color(QPalette::Base), QColor(255, 228, 225));
  EXPECT_EQ(w.transmit_pane()->palette().color(QPalette::Text), QColor(0, 0, 160));
  for (int id : {kCmdTx, kCmdRx, kCmdPause, kCmdQtc, kCmdQth}) EXPECT_TRUE(w.button(id)->has_pixmap()) << id;
  // Arial (or its stand-in) bold: a 16-pixel cell, 6 pixels wide on average.
  const QFontMetrics rx(w.receive_pane()->font());
  EXPECT_TRUE(w.receive_pane()->font().bold());
  EXPECT_NEAR(rx.height(), 16, 1);
  EXPECT_NEAR(rx.averageCharWidth(), 6, 1);
  // The slider: 0..100, page step 10, at the stored brightness.
  EXPECT_EQ(w.slider()->minimum(), 0);
  EXPECT_EQ(w.slider()->maximum(), 100);
  EXPECT_EQ(w.slider()->pageStep(), 10);
}

TEST_F(WindowTest, TheWindowCanNeitherBeResizedNorMaximised) {
  ASSERT_TRUE(make());
  MainWindow& w = window();
  EXPECT_EQ(w.minimumSize(), w.maximumSize());
  EXPECT_FALSE(w.windowFlags() & Qt::WindowMaximizeButtonHint);
  EXPECT_TRUE(w.windowFlags() & Qt::WindowMinimizeButtonHint);
  const QSize before = w.size();
  w.resize(1200, 900);
  QApplication::processEvents();
  EXPECT_EQ(w.size(), before);
  EXPECT_EQ(w.client()->size(), QSize(825, 514));
}

TEST_F(WindowTest, AStoredBrightnessOutsideTheRangeIsClampedOnTheSliderAndWrittenBack) {
  for (const auto& [stored, shown] : {std::pair{150, 100}, std::pair{-5, 0}, std::pair{42, 42}}) {
    SetupValues v = default_setup_values();
    v.waterfallBrightness = stored;
    ASSERT_TRUE(save_setup(folder, v));
    ASSERT_TRUE(make());
    EXPECT_EQ(window().slider()->value(), shown) << stored;
    program.reset();
    SetupValues after;
    ASSERT_TRUE(load_setup(folder, after));
    EXPECT_EQ(after.waterfallBrightness, shown) << stored;
  }
}

TEST_F(WindowTest, MovingTheSliderSetsTheBrightness) {
  ASSERT_TRUE(make());
  window().slider()->setValue(37);
  DisplaySnapshot s;
  driver().snapshot(s);
  EXPECT_EQ(s.waterfallBrightness, 37);
}

TEST_F(WindowTest, ClosingTheWindowShutsDownOnceInOrder) {
  ASSERT_TRUE(make());
  const fs::path setup = folder / "QUORVEv022_setup.txt";
  fs::remove(setup);
  audio.clear_calls();
  window().close();
  EXPECT_TRUE(program->shut_down());
  EXPECT_EQ(program->exit_code(), 0);
  EXPECT_TRUE(fs::exists(setup));
  const std::vector<std::string> calls = audio.calls();
  // The input stream stops and closes and the library ends; the output,
  // never started here, is only asked to stop.
  std::vector<std::string> kinds;
  for (const auto& c : calls) kinds.push_back(c.substr(0, c.find(" ->")));
  EXPECT_THAT(kinds, ElementsAre("stop Output", "stop Input", "close Input", "terminate"));
  // A second close, or the end of the loop, changes nothing.
  fs::remove(setup);
  window().close();
  program->shutdown_and_quit(0);
  EXPECT_FALSE(fs::exists(setup));
}

TEST_F(WindowTest, ADeviceThatCannotBeOpenedOffersTheSoundcardChoiceAndOkRetries) {
  audio.set_failure(SimulatedAudioDevice::Op::Open, SimulatedAudioDevice::kInvalidDevice, Stream::Input, 1);
  int offers = 0;
  soundcardAnswer = [&] {
    ++offers;
    return driver().soundcard_dialog_ok(0, 0);
  };
  ASSERT_TRUE(make());
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, "Portaudio input error");
  EXPECT_EQ(offers, 1);
  EXPECT_EQ(pttCatShown, 1);
  EXPECT_TRUE(window().isVisible());
  EXPECT_TRUE(audio.is_running(Stream::Input));
}

TEST_F(WindowTest, ADeviceThatCannotBeOpenedEndsWithCodeOneOnCancel) {
  audio.set_failure(SimulatedAudioDevice::Op::Open, SimulatedAudioDevice::kInvalidDevice, Stream::Input);
  int offers = 0;
  soundcardAnswer = [&] {
    ++offers;
    // "OK" on a device that fails too, then "Cancel".
    return offers == 1 ? driver().soundcard_dialog_ok(0, 0) : false;
  };
  EXPECT_FALSE(make());
  EXPECT_EQ(offers, 2);
  EXPECT_EQ(endAsked, 1) << "Cancel asks before it ends the program";
  EXPECT_EQ(program->exit_code(), 1);
  EXPECT_EQ(pttCatShown, 0);
  EXPECT_FALSE(window().isVisible());
  ASSERT_GE(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].caption, "Portaudio input error");
}

}  // namespace
}  // namespace quorvel::testing_gui

namespace quorvel::testing_gui {
namespace {

TEST_F(WindowTest, ADeviceFailingWhileRunningIsOfferedAgainAndCancelEndsWithCodeOne) {
  int offers = 0;
  bool retryWorks = true;
  soundcardAnswer = [&] {
    ++offers;
    return retryWorks ? driver().soundcard_dialog_ok(0, 0) : false;
  };
  ASSERT_TRUE(make());
  // The operator chose devices that cannot be opened: the message, then the
  // choice again; this time the devices open.
  audio.set_failure(SimulatedAudioDevice::Op::Open, SimulatedAudioDevice::kInvalidDevice, Stream::Input, 1);
  EXPECT_FALSE(driver().soundcard_dialog_ok(0, 0));
  spin(30);
  EXPECT_EQ(offers, 1);
  EXPECT_FALSE(program->shut_down());
  EXPECT_TRUE(audio.is_running(Stream::Input));
  // Again, and this time the operator gives up: the orderly end, code 1.
  retryWorks = false;
  audio.set_failure(SimulatedAudioDevice::Op::Open, SimulatedAudioDevice::kInvalidDevice, Stream::Input, 1);
  EXPECT_FALSE(driver().soundcard_dialog_ok(0, 0));
  spin(30);
  EXPECT_EQ(offers, 2);
  EXPECT_TRUE(program->shut_down());
  EXPECT_EQ(program->exit_code(), 1);
  EXPECT_TRUE(fs::exists(folder / "QUORVEv022_setup.txt"));
}

}  // namespace
}  // namespace quorvel::testing_gui
