// A message box open on the window never stops the station: while "About",
// "Heardlog successfully renamed", the sound-settings note, a comport error
// above "PTT/CAT settings" or an audio error after "SELECT SOUNDCARD" is
// open, a transmission still ends (the RX click comes, the radio is released
// and the output falls silent), received text reaches the ReceivePane, the
// window timers fire, and the window loop does not turn into a busy loop.
// The boxes are the real ones; the test does its part while the box is
// showing and then presses its OK.
#include <gmock/gmock.h>

#include <QComboBox>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <cstdlib>
#include <random>

#include "common/commands.h"
#include "tools/encode.h"
#include "station/rig_control.h"
#include "ui/command_menus.h"
#include "ui/dialogs/dialog_frame.h"
#include "ui/dialogs/ptt_cat_dialog.h"
#include "ui/dialogs/soundcard_dialog.h"
#include "ui/receive_pane.h"
#include "ui/transmit_pane.h"
#include "window_fixture.h"

namespace quorvel::testing_gui {
namespace {

// Counts the firings of the window loop's own timer (the precise
// single-shot QTimer set for the station's next window timer). A loop that
// keeps setting it at 0 ms fires it thousands of times a second.
class LoopTimerFirings : public QObject {
 public:
  LoopTimerFirings() { qApp->installEventFilter(this); }
  ~LoopTimerFirings() override { qApp->removeEventFilter(this); }
  int count = 0;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Timer)
      if (auto* t = qobject_cast<QTimer*>(watched); t && t->isSingleShot() && t->timerType() == Qt::PreciseTimer)
        ++count;
    return false;
  }
};

// Calls `act` on the first visible top-level widget of type T that
// `accept` takes, once, from the event loop (which may be a dialog's own).
template <typename T>
class WhenShown {
 public:
  explicit WhenShown(std::function<void(T*)> act, std::function<bool(T*)> accept = {})
      : act_(std::move(act)), accept_(std::move(accept)) {
    poll_.setInterval(5);
    QObject::connect(&poll_, &QTimer::timeout, [this] {
      for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* t = qobject_cast<T*>(w);
        if (!t || !t->isVisible() || (accept_ && !accept_(t))) continue;
        poll_.stop();
        act_(t);
        done = true;
        return;
      }
    });
    poll_.start();
  }
  bool done = false;

 private:
  std::function<void(T*)> act_;
  std::function<bool(T*)> accept_;
  QTimer poll_;
};

bool spin_until(const bool& flag, int limitMs) {
  for (int waited = 0; !flag && waited < limitMs; waited += 10) spin(10);
  return flag;
}

struct Observed {
  std::string caption;
  bool transmissionEnded = false, outputSilent = false, radioReleased = false;
  bool receivedShown = false;
  bool clockTimerFired = false;
  int loopTimerFirings = 0;
  int offersWhileOpen = -1;
};

enum class Opens { About, HeardlogRenamed, AudioSettingsNote, ComportErrorOverPttCat, AudioErrorAfterSoundcard };

struct Case {
  const char* name;
  Opens opens;
  const char* caption;
  bool transmitting;  // a transmission is under way when the box opens
};

class MessageBoxTest : public WindowTest, public ::testing::WithParamInterface<Case> {
 protected:
  int offers = 0;

  // Plays the output until the station stops the stream (the RX click was
  // carried out), giving the event loop its turn as the real loop would.
  bool play_until_output_stops() {
    std::vector<float> out(128);
    for (int n = 0; n < 40000; ++n) {
      if (!audio.run_output(out.data(), 64)) return true;
      if (n % 16 == 0) QApplication::processEvents();
    }
    return false;
  }

  // A station on the channel, as the sound card would hear it.
  void hear(const std::string& text) {
    const std::vector<float> signal = encode_samples(" \n" + text + "\n ", 1.0f);
    std::mt19937 rng(3);
    std::normal_distribution<float> noise(0.0f, 0.02f);
    std::vector<float> buffer(128);
    for (std::size_t at = 0; at < signal.size() + 12000; at += 64) {
      for (std::size_t i = 0; i < 64; ++i) {
        const float v = (at + i < signal.size() ? signal[at + i] : 0.0f) + noise(rng);
        buffer[2 * i] = buffer[2 * i + 1] = v;
      }
      audio.run_input(buffer.data(), 64);
      if (at % 4096 == 0) QApplication::processEvents();
    }
    spin(30);
  }

  // What the station does while the box is open.
  void while_open(QMessageBox* box, Observed& seen) {
    seen.caption = box->windowTitle().toStdString();
    seen.offersWhileOpen = offers;
    if (GetParam().transmitting) {
      seen.outputSilent = play_until_output_stops();
      spin(20);
      seen.transmissionEnded = driver().status().link == LinkState::Receiving;
      seen.radioReleased = !serial.dtr;
      hear("hello from dk7xy");
      seen.receivedShown = window().receive_pane()->toPlainText().contains(QStringLiteral("hello from dk7xy"));
    }
    // The ClockTimer (970 ms) falls due and must tick.
    clock.advance_ms(1000);
    spin(150);
    seen.clockTimerFired = driver().timer(Timer::Clock).dueMs > clock.now_ms();
    // Overdue timers again; then the loop must wait for the next one, over
    // more than the longest wait it may have set before (970 ms).
    clock.advance_ms(1000);
    LoopTimerFirings firings;
    spin(1100);
    seen.loopTimerFirings = firings.count;
  }
};

TEST_P(MessageBoxTest, TheStationGoesOnWhileTheBoxIsOpen) {
  const Case& c = GetParam();
  soundcardAnswer = [this] {
    ++offers;
    return false;  // "Cancel": the program ends
  };
  ASSERT_TRUE(make());
  ui().onMessageBox = nullptr;  // the real boxes
  ui().onOpenAudioSettings = nullptr;
  if (c.transmitting) {
    // The radio is keyed by DTR and RTS on COM1.
    driver().ptt_cat_choose(PttMethod::Ptt);
    ASSERT_TRUE(driver().ptt_cat_apply(1, "COM1", 0));
    QTest::keyClicks(window().transmit_pane(), "abc");
    QTest::keyClick(window().transmit_pane(), Qt::Key_Return);
    spin();
    ASSERT_EQ(driver().status().link, LinkState::Transmitting);
    ASSERT_TRUE(serial.dtr);
  }

  Observed seen;
  WhenShown<QMessageBox> box([&](QMessageBox* b) {
    while_open(b, seen);
    b->button(QMessageBox::Ok)->click();
  });
  // The dialogs the two last boxes come over, answered as the operator would.
  std::unique_ptr<WhenShown<ui::PttCatDialog>> pttCat;
  std::unique_ptr<WhenShown<ui::SoundcardDialog>> soundcard;
  const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
  CommandMenus& menus = *window().menus();
  switch (c.opens) {
    case Opens::About: menus.action(kCmdAbout)->trigger(); break;
    case Opens::HeardlogRenamed:
      std::ofstream(folder / "Heardlog.txt") << "a record\r\n";
      menus.action(kCmdHeardLogRename)->trigger();
      break;
    case Opens::AudioSettingsNote:
      ::setenv("PATH", folder.c_str(), 1);  // no sound settings program
      menus.action(kCmdAudioDevices)->trigger();
      ::setenv("PATH", path.c_str(), 1);
      break;
    case Opens::ComportErrorOverPttCat:
      pttCat = std::make_unique<WhenShown<ui::PttCatDialog>>([&](ui::PttCatDialog* d) {
        d->findChild<QComboBox*>(ui::control_name(4004))->setCurrentIndex(0);  // COM0 never opens
        QMetaObject::invokeMethod(d->findChild<QPushButton*>(ui::control_name(1)), "click", Qt::QueuedConnection);
        // Closed once the error has been seen.
        auto* closer = new QTimer(d);
        QObject::connect(closer, &QTimer::timeout, d, [&, d] {
          if (box.done) d->reject();
        });
        closer->start(5);
      });
      menus.action(kCmdPttCat)->trigger();
      break;
    case Opens::AudioErrorAfterSoundcard:
      audio.set_failure(SimulatedAudioDevice::Op::Open, SimulatedAudioDevice::kInvalidDevice, Stream::Input, 1);
      soundcard = std::make_unique<WhenShown<ui::SoundcardDialog>>([](ui::SoundcardDialog* d) {
        d->findChild<QComboBox*>(ui::control_name(4011))->setCurrentIndex(0);
        d->findChild<QComboBox*>(ui::control_name(4012))->setCurrentIndex(0);
        QMetaObject::invokeMethod(d->findChild<QPushButton*>(ui::control_name(1)), "click", Qt::QueuedConnection);
      });
      menus.action(kCmdSelectSoundcard)->trigger();
      break;
  }
  ASSERT_TRUE(spin_until(box.done, 20000)) << "no message box showed";
  spin(50);

  EXPECT_EQ(seen.caption, c.caption);
  if (c.transmitting) {
    EXPECT_TRUE(seen.outputSilent) << "the output kept its last tone: the RX click was not carried out";
    EXPECT_TRUE(seen.transmissionEnded);
    EXPECT_TRUE(seen.radioReleased) << "the radio stayed keyed";
    EXPECT_TRUE(seen.receivedShown) << "received text did not reach the ReceivePane";
  }
  EXPECT_TRUE(seen.clockTimerFired) << "the ClockTimer did not tick";
  EXPECT_LT(seen.loopTimerFirings, 60) << "the window loop spun";
  if (c.opens == Opens::AudioErrorAfterSoundcard) {
    // "SELECT SOUNDCARD" is offered again once the message has been read.
    EXPECT_EQ(seen.offersWhileOpen, 0);
    EXPECT_EQ(offers, 1);
    EXPECT_TRUE(program->shut_down());
    EXPECT_EQ(program->exit_code(), 1);
  }
}

INSTANTIATE_TEST_SUITE_P(Boxes, MessageBoxTest,
                         ::testing::Values(Case{"About", Opens::About, "About QUORVEL beta v0.22", true},
                                           Case{"HeardlogRenamed", Opens::HeardlogRenamed, "heardlog status", true},
                                           Case{"AudioSettingsNote", Opens::AudioSettingsNote, "Audio devices", true},
                                           Case{"ComportErrorOverPttCat", Opens::ComportErrorOverPttCat,
                                                "Comport Error", true},
                                           Case{"AudioErrorAfterSoundcard", Opens::AudioErrorAfterSoundcard,
                                                "Portaudio input error", false}),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// At start-up the message of a sound device that cannot be opened is read
// before "SELECT SOUNDCARD" comes: a dialog opened above the box would hold
// it (the box no longer holds the start-up itself).
TEST_F(WindowTest, AtStartTheSoundcardChoiceComesOnceTheAudioErrorHasBeenRead) {
  audio.set_failure(SimulatedAudioDevice::Op::Open, SimulatedAudioDevice::kInvalidDevice, Stream::Input, 1);
  const auto box_showing = [] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (qobject_cast<QMessageBox*>(w) && w->isVisible()) return true;
    return false;
  };
  int offers = 0;
  bool boxShowingAtOffer = true;
  soundcardAnswer = [&] {
    ++offers;
    boxShowingAtOffer = box_showing();
    return driver().soundcard_dialog_ok(0, 0);
  };
  ASSERT_TRUE(make(false));
  ui().onMessageBox = nullptr;
  std::string caption;
  int offersWhileOpen = -1;
  WhenShown<QMessageBox> box([&](QMessageBox* b) {
    caption = b->windowTitle().toStdString();
    spin(50);
    offersWhileOpen = offers;
    b->button(QMessageBox::Ok)->click();
  });
  ASSERT_TRUE(program->start());
  EXPECT_TRUE(box.done);
  EXPECT_EQ(caption, "Portaudio input error");
  EXPECT_EQ(offersWhileOpen, 0);
  EXPECT_EQ(offers, 1);
  EXPECT_FALSE(boxShowingAtOffer);
  EXPECT_TRUE(window().isVisible());
  EXPECT_TRUE(audio.is_running(Stream::Input));
}

}  // namespace
}  // namespace quorvel::testing_gui
