// A radio through Hamlib in the window: the "PTT/CAT settings" dialog's
// Hamlib fields applied to a real rigctld with Hamlib's dummy radio on
// loopback, reached through the program's own rig-control helper. The
// dummy's PTT (read with rigctl, as another program sharing the radio
// would) goes 1 while the tones go out and 0 after; the dial set on the
// dummy reaches the station's status; and the next start keys the same
// radio without anything done in the dialog.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <chrono>
#include <cmath>
#include <functional>
#include <string>

#include "common/commands.h"
#include "tests/rig/rigctld_process.h"
#include "station/hamlib_dialog.h"
#include "rig/isolated_rig.h"
#include "station/rig_control.h"
#include "ui/dialogs/ptt_cat_dialog.h"
#include "window_fixture.h"

namespace quorvel::testing_gui {
namespace {

class WindowHamlibTest : public WindowTest {
 protected:
  IsolatedHamlibRig rig;  // as the program makes it: Hamlib in quorvel-rig
  RigctldProcess rigctld;

  void SetUp() override {
    WindowTest::SetUp();
    hamlib = &rig;
  }

  // Runs the event loop (real time) until `done` holds or `ms` have passed.
  static bool wait_for(const std::function<bool()>& done, int ms) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
      if (std::chrono::steady_clock::now() > until) return false;
      spin(20);
    }
    return true;
  }

  // The station's dial reading is `mhz` (within a hertz).
  bool dial_reads(double mhz, int ms) {
    return wait_for(
        [&] {
          const auto f = driver().status().dialFrequencyMhz;
          return f && std::fabs(*f - mhz) < 1e-6;
        },
        ms);
  }

  // Sends a short text and plays it out as the sound card would, until the
  // station has stopped the output stream. The PTT as rigctl reads it while
  // the tones go out and after.
  void transmit(std::string& during, std::string& after) {
    driver().transmit_type("cq cq de g4abc");
    ASSERT_EQ(driver().command(kCmdTx), CommandOutcome::Done);
    ASSERT_EQ(driver().status().link, LinkState::Transmitting);
    during = rigctld.rigctl_ptt();
    std::vector<float> out(128);
    bool stopped = false;
    for (int n = 0; n < 200000 && !stopped; ++n) {
      stopped = !audio.run_output(out.data(), 64);
      if (n % 16 == 0) QApplication::processEvents();
    }
    ASSERT_TRUE(stopped) << "the transmission never ended";
    spin(20);
    ASSERT_EQ(driver().status().link, LinkState::Receiving);
    after = rigctld.rigctl_ptt();
  }
};

template <class T>
T* field(QWidget* dialog, const char* name) {
  T* w = dialog->findChild<T*>(QString::fromLatin1(name));
  EXPECT_NE(w, nullptr) << name;
  return w;
}

TEST_F(WindowHamlibTest, TheDialogsRigctldChoiceKeysTheRadioReadsItsDialAndHoldsForTheNextStart) {
  if (!rigctld.ready()) GTEST_SKIP() << "rigctld could not be started";
  const int nobody = RigctldProcess::free_port();

  // First start: the dialog, its Hamlib entry, a rigctld port nobody
  // listens on (the dialog stays open and says why), then the right one.
  bool stayedOpen = false, closed = false;
  QString why;
  pttCatAction = [&] {
    QTimer::singleShot(0, [&] {
      auto* d = qobject_cast<ui::PttCatDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(d, nullptr);
      field<QComboBox>(d, "4005")->setCurrentIndex(kHamlibRigPosition);
      ASSERT_TRUE(d->hamlib_shown());
      field<QRadioButton>(d, "hamlibRigctld")->click();
      field<QLineEdit>(d, "hamlibHost")->setText("127.0.0.1");
      field<QLineEdit>(d, "hamlibPort")->setText(QString::number(nobody));
      field<QPushButton>(d, "1")->click();
      stayedOpen = d->isVisible();
      why = d->hamlib_message();
      field<QLineEdit>(d, "hamlibPort")->setText(QString::number(rigctld.port()));
      field<QPushButton>(d, "1")->click();
      closed = !d->isVisible();
    });
    ui::run_ptt_cat_dialog(driver());
  };
  ASSERT_TRUE(make());
  EXPECT_TRUE(stayedOpen);
  EXPECT_TRUE(why.contains(QStringLiteral("rigctld at 127.0.0.1:%1").arg(nobody))) << why.toStdString();
  ASSERT_TRUE(closed) << rig.last_error();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, kComportErrorCaption);
  EXPECT_EQ(boxes[0].text, kComportOpenError);
  ASSERT_TRUE(rig.is_open());
  EXPECT_EQ(rigctld.rigctl_ptt(), "0");

  std::string during, after;
  transmit(during, after);
  EXPECT_EQ(during, "1") << "keyed while the tones go out";
  EXPECT_EQ(after, "0") << "released once back to receive";

  // The dial as the radio shows it, read by the helper every few seconds.
  ASSERT_EQ(rigctld.rigctl("F 14078000"), "");
  EXPECT_TRUE(dial_reads(14.078, 15000)) << "the dial never reached the station";
  HamlibSettings chosen;
  chosen.route = HamlibRoute::Rigctld;
  chosen.port = rigctld.port();
  std::string note;
  EXPECT_EQ(load_hamlib_settings(folder, note), chosen) << "the choice is kept";

  // The end of the program lets go of the radio.
  program.reset();
  EXPECT_FALSE(rig.is_open());

  // The next start: the dialog comes and goes without "Apply", and the same
  // radio is keyed.
  pttCatAction = nullptr;
  boxes.clear();
  ASSERT_TRUE(make());
  EXPECT_EQ(pttCatShown, 2);
  ASSERT_TRUE(rig.is_open()) << rig.last_error();
  EXPECT_TRUE(boxes.empty());
  transmit(during, after);
  EXPECT_EQ(during, "1");
  EXPECT_EQ(after, "0");
  ASSERT_EQ(rigctld.rigctl("F 7044000"), "");
  EXPECT_TRUE(dial_reads(7.044, 15000));
}

}  // namespace
}  // namespace quorvel::testing_gui
