// The signal-to-noise meter, the squelch line and its mouse area, the speed
// meter.
#include <limits>

#include "display_fixture.h"

namespace quorvel::display::test {
namespace {

// Colour of the meter's inside (x 6..28) at row y, for a bar from `level`.
Colour meter_inside(int y, int level, int squelch) {
  if (y == squelch) return kRed;
  if (y == 453 || y == 427 || y == 403 || y == 379) return kBasePen;
  if (y == level) return kBasePen;  // the bar's outline
  return y > level ? kMeterGreen : kMeterGround;
}

TEST(SignalMeter, LevelConfinedAndDrawn) {
  const struct {
    int signalLevel, confined;
  } cases[] = {{300, 366},
               {600, 460},
               {366, 366},
               {460, 460},
               {400, 400},
               {459, 459},
               {std::numeric_limits<int>::min(), 366},
               {std::numeric_limits<int>::max(), 460}};
  for (const auto& c : cases) {
    SCOPED_TRACE("SignalLevel " + std::to_string(c.signalLevel));
    auto in = quiet_input();
    in->signalLevel = c.signalLevel;
    DisplayModel m;
    EXPECT_EQ(m.paint_run(*in), c.confined);
    EXPECT_EQ(m.redraw(*in), c.confined);
    // The meter's outline, then its inside row by row.
    for (int y = 366; y < 460; ++y) {
      ASSERT_EQ(m.pixel(5, y), y == 425 ? kRed : kBasePen) << "y " << y;
      ASSERT_EQ(m.pixel(29, y), y == 425 ? kRed : kBasePen) << "y " << y;
    }
    for (int x = 5; x < 30; ++x) ASSERT_EQ(m.pixel(x, 366), kBasePen) << "x " << x;
    for (int y = 367; y < 459; ++y) {
      for (int x : {6, 17, 28}) {
        ASSERT_EQ(m.pixel(x, y), meter_inside(y, c.confined, 425)) << "x " << x << " y " << y;
      }
    }
    EXPECT_EQ(m.pixel(30, 425), kGround);
  }
}

TEST(SignalMeter, SquelchPressArea) {
  const struct {
    int x, y;
    std::optional<int> level;
  } cases[] = {{10, 400, 400},          {6, 367, 367},           {29, 459, 459},          {5, 400, std::nullopt},
               {30, 400, std::nullopt}, {10, 366, std::nullopt}, {10, 460, std::nullopt}, {-10, 400, std::nullopt},
               {100, 400, std::nullopt}};
  for (const auto& c : cases) {
    EXPECT_EQ(squelch_from_press(c.x, c.y), c.level) << "(" << c.x << ", " << c.y << ")";
  }
}

// A squelch level set from elsewhere may lie outside the meter: the line is
// drawn where it says and wiped when it comes back.
TEST(SignalMeter, SquelchLineOutsideTheMeter) {
  auto in = quiet_input();
  DisplayModel m;
  m.paint_run(*in);
  EXPECT_EQ(m.pixel(10, 425), kRed);
  for (int level : {485, -5, 10000, 400}) {
    SCOPED_TRACE("SquelchLevel " + std::to_string(level));
    in->squelchLevel = level;
    m.paint_run(*in);
    for (int y = 340; y < 514; ++y) {
      ASSERT_EQ(m.pixel(20, y) == kRed, y == level) << "y " << y;
    }
  }
}

TEST(SpeedMeter, LineLength) {
  const struct {
    float speed;
    int length;
  } cases[] = {{0, 0},      {30, 140}, {21.5f, 139}, {22, 140},
               {1, 6},      {10, 65},  {-3, 0},      {std::numeric_limits<float>::quiet_NaN(), 0},
               {1e30f, 140}};
  for (const auto& c : cases) {
    EXPECT_EQ(speed_line_length(c.speed), c.length) << "SpeedEstimate " << c.speed;
    auto in = quiet_input();
    in->speedEstimate = c.speed;
    DisplayModel m;
    m.paint_run(*in);
    for (int y : {495, 496, 497}) {
      for (int x = 140; x < 292; ++x) {
        const bool dot = x >= 145 && x < 286 && (x - 145) % 2 == 0;
        const Colour expected = !dot ? kGround : (x < 145 + c.length ? kSpeedGreen : kSpeedGrey);
        ASSERT_EQ(m.pixel(x, y), expected) << "SpeedEstimate " << c.speed << " (" << x << ", " << y << ")";
      }
    }
  }
}

// A shorter line after a longer one leaves no green behind.
TEST(SpeedMeter, ShrinksCleanly) {
  auto in = quiet_input();
  DisplayModel m;
  in->speedEstimate = 30;
  m.paint_run(*in);
  in->speedEstimate = 0;
  m.paint_run(*in);
  for (int x = 140; x < 292; ++x) ASSERT_NE(m.pixel(x, 496), kSpeedGreen) << "x " << x;
}

}  // namespace
}  // namespace quorvel::display::test
