// Screenshots of the window on a real X server (Xvfb, see
// scripts/xvfb_screenshots.sh): the normal layout with text in both panes,
// the CallMode layout, and an open menu. They are for looking at; the test
// checks only that the window was drawn at its size.
#include <gmock/gmock.h>

#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QTest>

#include "station/commands.h"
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
  void save(QWidget* w, const char* name) {
    spin(100);
    const QPixmap p = w->grab();
    ASSERT_TRUE(p.save(QString::fromStdString((out / name).string())));
  }
};

TEST_F(Screenshots, TheWindowInBothLayouts) {
  ASSERT_TRUE(make());
  window().move(40, 40);
  ui().pane_append(Pane::Receive, kStampGrey, "\n[Local time 10:00]\n");
  ui().pane_append(Pane::Receive, kReceivedGreen, "cq cq de k1abc k1abc pse k\n");
  ui().pane_append(Pane::Receive, kEchoRed, "k1abc de nocall ge om, tnx for call <b>ur 599</b> bk\n");
  ui().pane_append(Pane::Receive, kReceivedGreen, "nocall de k1abc fb, name is Ann, qth Boston\n");
  QTest::keyClicks(window().transmit_pane(), "k1abc de nocall: ");
  save(&window(), "main_window.png");
  EXPECT_EQ(window().client()->size(), QSize(825, 514));

  window().route(kCmdCallModeOnOff);
  QTest::keyClicks(window().transmit_pane(), "k1abc?");
  save(&window(), "callmode_window.png");

  QMenu* options = window().menus()->menu(QStringLiteral("Options"));
  ASSERT_NE(options, nullptr);
  options->popup(window().mapToGlobal(QPoint(100, 20)));
  save(options, "menu_options.png");
  options->hide();
}

}  // namespace
}  // namespace quorvel::testing_gui
