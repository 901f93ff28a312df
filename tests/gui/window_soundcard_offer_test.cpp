// The real "SELECT SOUNDCARD" dialog offered by the program when the sound
// devices cannot be opened at start-up: each failed "OK" shows the message
// and offers the dialog again; the devices that open end the offer; the
// close box gives up and the program ends with code 1 before the window
// shows (once the operator has confirmed that the program is to end).
#include <gmock/gmock.h>

#include <QComboBox>
#include <QPushButton>

#include "ui/dialogs/dialog_frame.h"
#include "ui/dialogs/soundcard_dialog.h"
#include "window_fixture.h"

namespace quorvel::testing_gui {
namespace {

// Answers every "SELECT SOUNDCARD" that shows with `answer`, counting them.
class SoundcardAnswers {
 public:
  explicit SoundcardAnswers(std::function<void(ui::SoundcardDialog*)> answer) : answer_(std::move(answer)) {
    poll_.setInterval(5);
    QObject::connect(&poll_, &QTimer::timeout, [this] {
      auto* d = qobject_cast<ui::SoundcardDialog*>(QApplication::activeModalWidget());
      // Each dialog once (a later one may take the same address).
      if (!d || !d->isVisible() || d->property("answered").toBool()) return;
      d->setProperty("answered", true);
      ++shown;
      answer_(d);
    });
    poll_.start();
  }
  int shown = 0;

 private:
  std::function<void(ui::SoundcardDialog*)> answer_;
  QTimer poll_;
};

void choose_first_device_and_ok(ui::SoundcardDialog* d) {
  d->findChild<QComboBox*>(ui::control_name(4011))->setCurrentIndex(0);
  d->findChild<QComboBox*>(ui::control_name(4012))->setCurrentIndex(0);
  QMetaObject::invokeMethod(d->findChild<QPushButton*>(ui::control_name(1)), "click", Qt::QueuedConnection);
}

TEST_F(WindowTest, TheSoundcardDialogIsOfferedAgainUntilTheDevicesOpen) {
  realSoundcardDialog = true;
  // The first opening (start-up) and the first choice fail; the second choice opens.
  audio.set_failure(SimulatedAudioDevice::Op::Open, SimulatedAudioDevice::kInvalidDevice, Stream::Input, 2);
  SoundcardAnswers answers(choose_first_device_and_ok);
  ASSERT_TRUE(make());
  EXPECT_EQ(answers.shown, 2);
  ASSERT_EQ(boxes.size(), 2u) << "each failure shows its message";
  EXPECT_EQ(boxes[0].caption, "Portaudio input error");
  EXPECT_EQ(boxes[1].caption, "Portaudio input error");
  EXPECT_EQ(pttCatShown, 1);
  EXPECT_TRUE(window().isVisible());
  EXPECT_TRUE(audio.is_running(Stream::Input));
  EXPECT_FALSE(audio.is_running(Stream::Output));
  EXPECT_FALSE(program->shut_down());
}

TEST_F(WindowTest, ClosingTheOfferedSoundcardDialogEndsWithCodeOne) {
  realSoundcardDialog = true;
  audio.set_failure(SimulatedAudioDevice::Op::Open, SimulatedAudioDevice::kInvalidDevice, Stream::Input);
  SoundcardAnswers answers([](ui::SoundcardDialog* d) { QMetaObject::invokeMethod(d, "close", Qt::QueuedConnection); });
  EXPECT_FALSE(make());
  EXPECT_EQ(answers.shown, 1);
  EXPECT_EQ(program->exit_code(), 1);
  EXPECT_EQ(pttCatShown, 0);
  EXPECT_FALSE(window().isVisible());
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, "Portaudio input error");
}

// The first start on a device that fails: the offered dialog lists the
// devices although the failure ended the sound library, and its Cancel is
// not a dead end: the operator is asked, may choose again, and the station
// then runs.
TEST_F(WindowTest, TheOfferedDialogListsTheDevicesAndCancelLeadsBack) {
  realSoundcardDialog = true;
  audio.set_failure(SimulatedAudioDevice::Op::Open, SimulatedAudioDevice::kInvalidDevice, Stream::Input, 1);
  endAnswer = [] { return false; };  // "Choose again"
  std::vector<int> listed;
  SoundcardAnswers answers([&](ui::SoundcardDialog* d) {
    listed.push_back(d->findChild<QComboBox*>(ui::control_name(4011))->count());
    if (listed.size() == 1)
      QMetaObject::invokeMethod(d->findChild<QPushButton*>(ui::control_name(332)), "click", Qt::QueuedConnection);
    else
      choose_first_device_and_ok(d);
  });
  ASSERT_TRUE(make());
  EXPECT_EQ(listed, (std::vector<int>{1, 1}));
  EXPECT_EQ(endAsked, 1);
  EXPECT_TRUE(window().isVisible());
  EXPECT_TRUE(audio.is_running(Stream::Input));
  EXPECT_FALSE(program->shut_down());
}

}  // namespace
}  // namespace quorvel::testing_gui
