// The window on the desktop's own sound server, as an operator meets it:
// the first start opens the desktop's default, SELECT SOUNDCARD picks the
// radio's codec (a null sink here) by its description, a typed text goes
// out through it and a second program receives it exactly from the
// radio's monitor, another station's text shows in the ReceivePane, and
// nothing but the transmission reaches the radio.
// ./test.sh starts private servers (scripts/pulse_test_servers.sh); a
// server that is not there skips its test.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <memory>
#include <string>

#include "audio/sound_systems.h"
#include "common/commands.h"
#include "station/driver.h"
#include "tests/support/desktop_sound.h"
#include "tests/support/tool_run.h"
#include "rig/serial_line.h"
#include "ui/command_menus.h"
#include "ui/dialogs/dialog_frame.h"
#include "ui/dialogs/soundcard_dialog.h"
#include "ui/main_window.h"
#include "ui/program.h"
#include "ui/qt_station_ui.h"
#include "ui/receive_pane.h"
#include "ui/transmit_pane.h"

namespace quorvel {
namespace {

using namespace testing_sound;

void spin(int ms) {
  QTimer t;
  t.setSingleShot(true);
  t.start(ms);
  while (t.isActive()) QApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

bool spin_until(const std::function<bool()>& done, int seconds) {
  for (int i = 0; i < seconds * 20; ++i) {
    if (done()) return true;
    spin(50);
  }
  return done();
}

class WindowOnDesktopSound : public testing::TestWithParam<Server> {
 protected:
  void SetUp() override {
    if (const std::string skip = use_server(GetParam()); !skip.empty()) GTEST_SKIP() << skip;
    tag_ = std::to_string(getpid()) + "_" + GetParam().kind;
    dir_ = fs::temp_directory_path() / ("quorvel_window_sound_" + tag_);
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "folder");
    // A program that ended before leaves later event loops ending at once;
    // the application loop run to its end clears that.
    QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
    QApplication::exec();
  }
  void TearDown() override {
    std::error_code ec;
    if (!dir_.empty()) fs::remove_all(dir_, ec);
  }
  std::string tag_;
  fs::path dir_;
};

TEST_P(WindowOnDesktopSound, TheOperatorPicksTheRadioByNameAndOnlyTheTransmissionReachesIt) {
  NullSink radio("radio_" + tag_, "Radio_" + tag_);
  ASSERT_TRUE(radio.ok());
  Recorder quiet(radio, dir_ / "quiet.raw");
  ASSERT_TRUE(quiet.ready());

  std::unique_ptr<SoundSystems> sound = make_desktop_sound("quorvel-window-test", true);
  MemorySerialLine serial;
  ProgramOptions o;
  o.folder = dir_ / "folder";
  o.audio = sound.get();
  o.serial = &serial;
  o.catchSignals = false;
  o.loggerMessages = false;
  o.pttCatDialog = [] {};
  auto program = std::make_unique<Program>(o);
  std::vector<std::string> boxes;
  program->ui().onMessageBox = [&](std::string_view c, std::string_view t, MessageIcon) {
    boxes.push_back(std::string(c) + ": " + std::string(t));
  };
  ASSERT_TRUE(program->start()) << (boxes.empty() ? "" : boxes.front());
  ASSERT_TRUE(boxes.empty()) << boxes.front();
  // The first start: the desktop's default, not the radio.
  EXPECT_NE(sound->stream_stats(Stream::Input).device, radio.monitor());

  // SELECT SOUNDCARD from the menu: the radio by its description.
  std::string listedInput, listedOutput;
  QTimer answer;
  answer.setInterval(5);
  QObject::connect(&answer, &QTimer::timeout, [&] {
    auto* d = qobject_cast<ui::SoundcardDialog*>(QApplication::activeModalWidget());
    if (!d || !d->isVisible() || d->property("answered").toBool()) return;
    d->setProperty("answered", true);
    auto* in = d->findChild<QComboBox*>(ui::control_name(4011));
    auto* out = d->findChild<QComboBox*>(ui::control_name(4012));
    const int i = in->findText(QString::fromStdString("Monitor of Radio_" + tag_ + " ("), Qt::MatchStartsWith);
    const int k = out->findText(QString::fromStdString("Radio_" + tag_ + " ("), Qt::MatchStartsWith);
    if (i >= 0) listedInput = in->itemText(i).toStdString();
    if (k >= 0) listedOutput = out->itemText(k).toStdString();
    in->setCurrentIndex(i);
    out->setCurrentIndex(k);
    QMetaObject::invokeMethod(d->findChild<QPushButton*>(ui::control_name(1)), "click", Qt::QueuedConnection);
  });
  answer.start();
  program->window().menus()->action(kCmdSelectSoundcard)->trigger();
  answer.stop();
  ASSERT_FALSE(listedOutput.empty()) << "the radio is not listed by its description";
  EXPECT_NE(listedOutput.find(GetParam().kind), std::string::npos) << listedOutput;
  ASSERT_TRUE(boxes.empty()) << boxes.front();
  EXPECT_EQ(sound->stream_stats(Stream::Input).device, radio.monitor());
  EXPECT_EQ(sound->stream_stats(Stream::Output).device, radio.name());

  // Receiving on the radio: not a sample reaches it.
  spin(2000);
  const std::vector<float> beforeSending = quiet.stop();
  EXPECT_GT(beforeSending.size(), 12000u * 2) << "the recorder heard nothing";
  EXPECT_LT(loudest(beforeSending), 1e-3f) << "a sound reached the radio outside a transmission";

  // A typed text, Enter: a second program hears it exactly on the radio.
  Process rx({JVKMODEM_PATH, "receive", "--device", radio.monitor()}, dir_ / "rx.txt", dir_ / "rx.err");
  ASSERT_TRUE(wait_until([&] { return recording_from(radio.monitor()) && !read_file(dir_ / "rx.err").size(); }, 20s));
  std::this_thread::sleep_for(1s);
  program->driver().set_signal_level(480);  // a quiet channel, as the radio's monitor is
  const std::string text = "the quick brown fox jumps over the lazy dog 0123456789";
  TransmitPane* pane = program->window().transmit_pane();
  QTest::keyClicks(pane, QString::fromStdString(text));
  QTest::keyClick(pane, Qt::Key_Return);
  spin(50);
  EXPECT_EQ(program->driver().status().link, LinkState::Transmitting);
  EXPECT_TRUE(spin_until([&] { return program->driver().status().link == LinkState::Receiving; }, 90));
  EXPECT_TRUE(wait_until([&] { return read_file(dir_ / "rx.txt").find(text) != std::string::npos; }, 10s));
  kill(rx.pid, SIGTERM);
  EXPECT_EQ(rx.wait(20s), 0) << read_file(dir_ / "rx.err");
  EXPECT_NE(read_file(dir_ / "rx.txt").find("nocall:" + text), std::string::npos)
      << "received: \"" << read_file(dir_ / "rx.txt") << "\"";

  // Another station on the radio's channel: the ReceivePane shows its text.
  const std::string reply = "dk7xy here 73";
  Process tx({JVKMODEM_PATH, "transmit", "--device", radio.name(), reply}, dir_ / "tx.txt", dir_ / "tx.err");
  EXPECT_TRUE(spin_until(
      [&] { return program->window().receive_pane()->toPlainText().contains(QString::fromStdString(reply)); }, 60))
      << "shown: \"" << program->window().receive_pane()->toPlainText().toStdString() << "\"";
  EXPECT_EQ(tx.wait(30s), 0) << read_file(dir_ / "tx.err");

  // Receiving again, then the end of the program: silence.
  Recorder ending(radio, dir_ / "ending.raw");
  ASSERT_TRUE(ending.ready());
  spin(1000);
  program->shutdown_and_quit(0);
  program.reset();
  const std::vector<float> afterSending = ending.stop();
  EXPECT_GT(afterSending.size(), 12000u / 2) << "the recorder heard nothing";
  EXPECT_LT(loudest(afterSending), 1e-3f) << "a sound reached the radio after the transmission";
}

INSTANTIATE_TEST_SUITE_P(Servers, WindowOnDesktopSound,
                         testing::Values(Server{"QUORVEL_PULSE_SERVER", "PulseAudio"},
                                         Server{"QUORVEL_PIPEWIRE_SERVER", "PipeWire"}),
                         [](const testing::TestParamInfo<Server>& info) { return std::string(info.param.kind); });

}  // namespace
}  // namespace quorvel
