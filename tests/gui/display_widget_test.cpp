#include <QImage>
#include <QMouseEvent>

#include "display/display_model.h"
#include "tests/gui/display_fixture.h"

namespace quorvel::gui_test {
namespace {

// A carrier in the receiver's search range, loud enough to show.
std::vector<float> carrier(double hz, double seconds) {
  std::vector<float> s(static_cast<std::size_t>(seconds * 12000.0));
  for (std::size_t i = 0; i < s.size(); ++i)
    s[i] = 0.3f * static_cast<float>(std::sin(2.0 * 3.14159265358979 * hz * static_cast<double>(i) / 12000.0));
  return s;
}

QImage grabbed(QWidget& w) { return w.grab().toImage().convertToFormat(QImage::Format_RGB32); }

int differing_pixels(const QImage& a, const QImage& b, const QRect& r) {
  int n = 0;
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x) n += a.pixel(x, y) != b.pixel(x, y);
  return n;
}

void press(QWidget* w, QPoint p, Qt::MouseButton button = Qt::LeftButton) {
  QMouseEvent e(QEvent::MouseButtonPress, QPointF(p), w->mapToGlobal(QPointF(p)), button, button, Qt::NoModifier);
  QCoreApplication::sendEvent(w, &e);
}

// The window shows exactly the model's picture, and the newest waterfall row
// is the snapshot's spectrum in the chosen palette: the widget fed the model
// from the station and copied its pixels, nothing else.
TEST(DisplayWidget, ShowsTheSnapshotThroughTheModel) {
  for (bool callMode : {false, true}) {
    SCOPED_TRACE(callMode ? "CallMode" : "plain");
    GuiStation st;
    if (callMode) st.driver->command(kCmdCallModeOnOff);
    st.driver->command(kCmdWaterfallGreen);
    st.run(1.5, carrier(1200.0, 1.5));
    ASSERT_GT(st.display->ticks(), 20u);
    st.display->tick();  // the last tick sees the snapshot read below

    const QImage frame = st.display->frame();
    EXPECT_EQ(differing_pixels(grabbed(*st.display), frame, st.display->rect()), 0);

    DisplaySnapshot snap;
    st.driver->snapshot(snap);
    const int first = display::first_shown_bin(callMode);
    int lit = 0;
    const std::array<int, 2> searchLines = callMode ? std::array{115, 270} : std::array{335, 480};
    for (int x = 0; x < display::shown_columns(callMode); ++x) {
      if (60 + x == searchLines[0] || 60 + x == searchLines[1]) continue;  // drawn over the waterfall
      const int bin = first + x;
      const auto want = display::waterfall_colour(snap.smoothedSpectrum[bin], snap.peakMarks[bin],
                                                  snap.waterfallBrightness, false, snap.symbolMarker);
      ASSERT_EQ(frame.pixel(60 + x, 370), want) << "column " << x;
      lit += want != display::rgb(0, 0, 0);
    }
    EXPECT_GT(lit, 3) << "the carrier shows";
    // The confined level went back to the station.
    EXPECT_EQ(st.driver->status().signalLevel, display::confine_signal_level(st.driver->status().signalLevel));
  }
}

// A left press inside the meter's open bounds sets the squelch and shows the
// line at once; the bounds themselves, other buttons and the rest of the
// window change nothing.
TEST(DisplayWidget, SquelchByMouse) {
  GuiStation st;
  st.driver->command(kCmdPause);  // the timer stands still: only the press draws
  struct Case {
    QPoint at;
    Qt::MouseButton button;
    int want;
  };
  const Case cases[] = {
      {{10, 400}, Qt::LeftButton, 400}, {{29, 367}, Qt::LeftButton, 367},  {{6, 459}, Qt::LeftButton, 459},
      {{5, 420}, Qt::LeftButton, 459},  {{30, 420}, Qt::LeftButton, 459},  {{10, 366}, Qt::LeftButton, 459},
      {{10, 460}, Qt::LeftButton, 459}, {{10, 420}, Qt::RightButton, 459}, {{300, 420}, Qt::LeftButton, 459},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.at.x() << "," << c.at.y());
    press(st.display, c.at, c.button);
    EXPECT_EQ(st.driver->status().squelchLevel, c.want);
    EXPECT_EQ(st.display->frame().pixel(10, c.want), display::kRed);
  }
}

// The DisplayTimer stands still while transmitting and comes back with the
// chosen interval on return to receive: no rows are added meanwhile.
TEST(DisplayWidget, NoTicksWhileTransmitting) {
  GuiStation st;
  st.driver->command(kCmdWaterfallFast);
  st.run(0.5);
  const auto before = st.display->ticks();
  EXPECT_GE(before, 20u);
  st.driver->transmit_type("abc");
  st.driver->command(kCmdTx);
  ASSERT_EQ(st.driver->status().link, LinkState::Transmitting);
  st.run(1.0);
  EXPECT_EQ(st.display->ticks(), before);
  EXPECT_FALSE(st.driver->timer(Timer::Display).running);
  st.driver->command(kCmdRx);
  ASSERT_EQ(st.driver->status().link, LinkState::Receiving);
  EXPECT_EQ(st.driver->timer(Timer::Display).periodMs, 20);
  st.run(1.0);
  EXPECT_NEAR(static_cast<double>(st.display->ticks() - before), 50.0, 2.0);
}

}  // namespace
}  // namespace quorvel::gui_test
