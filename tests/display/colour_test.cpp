// The colour of a waterfall bin, and where the row lands in the image.
#include <cmath>
#include <limits>

#include "display_fixture.h"

namespace quorvel::display::test {
namespace {

TEST(WaterfallColour, PalettesAndBrightness) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const struct {
    float magnitude, peak;
    int brightness;
    bool blue, marker;
    Colour expected;
  } cases[] = {
      {100, 0, 30, true, true, rgb(180, 180, 255)},  // v = 30 * 100 * 30 / 500 = 180
      {100, 0, 30, false, true, rgb(180, 255, 180)},
      {1000, 0, 30, true, true, rgb(255, 255, 255)},
      {1000, 0, 30, false, true, rgb(255, 255, 255)},
      {639, 0, 10, true, true, rgb(127, 127, 254)},  // v = 127.8: truncated, then doubled
      {640, 0, 10, false, true, rgb(128, 255, 128)},
      {4, 0, 10, true, true, rgb(0, 0, 0)},             // v = 0.8
      {1e30f, 0, 100, true, true, rgb(255, 255, 255)},  // far beyond an int
      {1, 0, 150, true, true, rgb(20, 20, 40)},         // taken as 100
      {1e6f, 0, 0, true, true, rgb(0, 0, 0)},           // brightness 0: black
      {1e6f, 255, 0, true, true, rgb(255, 255, 0)},     // ... but the peak mark stays
      {100, 255, 30, false, true, rgb(255, 255, 0)},
      {100, 255, 30, true, false, rgb(180, 180, 255)},    // marker off
      {100, 254.9f, 30, true, true, rgb(180, 180, 255)},  // only exactly 255 marks
      {-100, 0, 30, true, true, rgb(0, 0, 0)},
      {nan, 0, 30, true, true, rgb(0, 0, 0)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(waterfall_colour(c.magnitude, c.peak, c.brightness, c.blue, c.marker), c.expected)
        << "magnitude " << c.magnitude << " peak " << c.peak << " brightness " << c.brightness << " blue " << c.blue
        << " marker " << c.marker << ": got "
        << rgb_text(waterfall_colour(c.magnitude, c.peak, c.brightness, c.blue, c.marker));
  }
}

// The newest row sits at the waterfall's top, one bin per column, bin 43
// at x 60 (bin 255 while CallMode is on).
TEST(WaterfallColour, RowInTheImage) {
  for (bool callMode : {false, true}) {
    SCOPED_TRACE(callMode ? "CallMode on" : "CallMode off");
    auto in = quiet_input(callMode);
    const int first = first_shown_bin(callMode);
    in->smoothedSpectrum[first] = 100;
    in->smoothedSpectrum[first + 1] = 1000;
    in->peakMarks[first + 2] = 255;
    DisplayModel m;
    m.paint_run(*in);
    EXPECT_EQ(m.pixel(60, 370), rgb(180, 180, 255));
    EXPECT_EQ(m.pixel(61, 370), rgb(255, 255, 255));
    EXPECT_EQ(m.pixel(62, 370), rgb(255, 255, 0));
    EXPECT_EQ(m.pixel(63, 370), rgb(0, 0, 0));
    in->blueWaterfall = false;
    m.paint_run(*in);
    EXPECT_EQ(m.pixel(60, 370), rgb(180, 255, 180));
    EXPECT_EQ(m.pixel(60, 371), rgb(180, 180, 255));  // the older row moved down
  }
}

TEST(WaterfallColour, BrightnessZeroLeavesOnlyThePeakMarks) {
  auto in = quiet_input();
  in->waterfallBrightness = 0;
  for (int b = 0; b < kSpectrumBins; ++b) in->smoothedSpectrum[b] = 5000.0f + b;
  in->peakMarks[400] = 255;
  DisplayModel m;
  m.paint_run(*in);
  for (int x = 60; x < 60 + kWaterfallWidth; ++x) {
    if (x == 335 || x == 480) continue;  // the search-range lines
    const Colour expected = x == 60 + 400 - 43 ? kPeakYellow : rgb(0, 0, 0);
    ASSERT_EQ(m.pixel(x, 370), expected) << "x " << x;
  }
  in->symbolMarker = false;
  m.paint_run(*in);
  EXPECT_EQ(m.pixel(60 + 400 - 43, 370), rgb(0, 0, 0));
  EXPECT_EQ(m.pixel(60 + 400 - 43, 371), kPeakYellow);
}

}  // namespace
}  // namespace quorvel::display::test
