// Screenshots of the window on a real X server (Xvfb, see
// scripts/xvfb_screenshots.sh): the normal layout receiving a simulated
// station (its text in the ReceivePane, its tones on the waterfall), the
// CallMode layout receiving it again, and an open menu. They are for looking
// at; the test checks that the window was drawn at its size and that the
// signal reached the waterfall.
#include <gmock/gmock.h>

#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QTest>
#include <random>

#include "common/commands.h"
#include "tools/encode.h"
#include "ui/display/display_widget.h"
#include "ui/command_menus.h"
#include "ui/transmit_pane.h"
#include "window_fixture.h"

namespace quorvel::testing_gui {
namespace {

class Screenshots : public WindowTest {
 protected:
  fs::path out;
  void SetUp() override {
    WindowTest::SetUp();
    if (!std::getenv("QUORVEL_SCREENSHOTS") || QGuiApplication::platformName() != QLatin1String("xcb"))
      GTEST_SKIP() << "screenshots are taken under Xvfb (scripts/xvfb_screenshots.sh)";
    const char* dir = std::getenv("SCREENSHOT_OUT");
    out = dir ? fs::path(dir) : fs::path(SCREENSHOT_DIR);
    fs::create_directories(out);
  }
  // Feeds `signal` with a little noise, then `quiet` seconds of noise alone,
  // through the simulated sound card in 64-frame buffers, as the window
  // would get them at real time (on the virtual clock).
  void receive(const std::vector<float>& signal, double quiet) {
    std::mt19937 rng(7);
    std::normal_distribution<float> noise(0.0f, 0.02f);
    const std::size_t total = signal.size() + static_cast<std::size_t>(quiet * 12000);
    const std::int64_t start = clock.now_ms();
    std::vector<float> buffer(128);
    for (std::size_t at = 0; at + 64 <= total; at += 64) {
      for (std::size_t i = 0; i < 64; ++i) {
        const float v = (at + i < signal.size() ? signal[at + i] : 0.0f) + noise(rng);
        buffer[2 * i] = buffer[2 * i + 1] = v;
      }
      audio.run_input(buffer.data(), 64);
      clock.set_ms(start + static_cast<std::int64_t>((at + 64) * 1000 / 12000));
      while (driver().fire_next_timer(clock.now_ms())) {
      }
      driver().pump();
    }
  }
  // The brightest pixel of the waterfall's newest rows, as red+green+blue.
  int waterfall_peak(int left, int right) {
    int peak = 0;
    const QImage& f = window().display()->frame();
    for (int y = 371; y < 400; ++y)
      for (int x = left; x < right; ++x) {
        const QRgb c = f.pixel(x, y);
        if (c == qRgb(255, 255, 0)) continue;  // the peak marks
        peak = std::max(peak, qRed(c) + qGreen(c) + qBlue(c));
      }
    return peak;
  }
  void save(QWidget* w, const char* name) {
    spin(100);
    const QPixmap p = w->grab();
    ASSERT_TRUE(p.save(QString::fromStdString((out / name).string())));
  }
};

TEST_F(Screenshots, TheWindowInBothLayouts) {
  ASSERT_TRUE(make());
  window().move(40, 40);
  spin(100);
  // A call sent earlier (the echo in red), then a station answering it,
  // received through the simulated sound card while the picture is taken.
  ui().pane_append(Pane::Receive, kStampGrey, "\n[Local time 10:00]\n");
  ui().pane_append(Pane::Receive, kEchoRed, " \nnocall:cq cq de nocall nocall pse k\n ");
  receive(encode_samples(" \ndk7xy:nocall de dk7xy ge om, ur 599 in Bonn, name Udo\n ", 1.0f), 0.2);
  QTest::keyClicks(window().transmit_pane(), "dk7xy de nocall: tnx Udo, ur 579");
  EXPECT_GT(waterfall_peak(60, 815), 600) << "the signal shows on the waterfall";
  save(&window(), "main_window.png");
  EXPECT_EQ(window().client()->size(), QSize(825, 514));

  window().route(kCmdCallModeOnOff);
  spin(50);
  receive(encode_samples(frame_active_sentence("dk7xy", "allcall? cq cq de dk7xy pse k"), 1.0f), 0.2);
  QTest::keyClicks(window().transmit_pane(), "dk7xy?");
  EXPECT_GT(waterfall_peak(60, 360), 600) << "the signal shows on the narrow waterfall";
  save(&window(), "callmode_window.png");

  QMenu* options = window().menus()->menu(QStringLiteral("Options"));
  ASSERT_NE(options, nullptr);
  options->popup(window().mapToGlobal(QPoint(100, 20)));
  save(options, "menu_options.png");
  options->hide();
}

}  // namespace
}  // namespace quorvel::testing_gui
