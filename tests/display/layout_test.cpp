// The layout of the lower band with CallMode off and on: scale, labels,
// panel, search range, and which bins are shown where.
#include <vector>

#include "display_fixture.h"

namespace quorvel::display::test {
namespace {

// A label positioned by its right edge: the test subtracts text_width from it to find where the
// text starts, so the labels are right-aligned.
struct ScaleLabel {
  int rightEdge;
  const char* text;
};

// Each layout is painted once from a quiet input. The test then checks the frequency labels, the
// frame, and the ticks below it, all in kScaleGrey.
TEST(Layout, ScaleLabelsAndTicks) {
  const struct {
    bool callMode;
    int frameRight;
    std::vector<int> ticks;
    std::vector<ScaleLabel> labels;
  } layouts[] = {
      {false,
       820,
       {85, 153, 221, 289, 358, 426, 494, 563, 631, 700, 768},
       {{100, " 200"},
        {168, " 400"},
        {236, " 600"},
        {304, " 800"},
        {373, "1000"},
        {441, "1200"},
        {511, "1400"},
        {578, "1600"},
        {646, "1800"},
        {715, "2000"},
        {803, "2200 Hz"}}},
      {true, 365, {76, 145, 211, 283, 350}, {{90, " 800"}, {160, "1000"}, {230, "1200"}, {300, "1400"}, {365, "1600"}}},
  };
  for (const auto& l : layouts) {
    SCOPED_TRACE(l.callMode ? "CallMode on" : "CallMode off");
    DisplayModel m;
    m.paint_run(*quiet_input(l.callMode));
    for (const ScaleLabel& s : l.labels) {
      // The left edge is rightEdge minus the text's width. For example, " 200" ends at x 100, so
      // it starts four cells earlier.
      EXPECT_TRUE(shows_text(m, s.rightEdge - text_width(s.text), 465, s.text, kScaleGrey));
    }
    // The frame through its four corners; nothing right of it.
    for (int x = 54; x <= l.frameRight; ++x) {
      ASSERT_EQ(m.pixel(x, 366), kScaleGrey) << "x " << x;
    }
    for (int y = 366; y <= 459; ++y) {
      ASSERT_EQ(m.pixel(54, y), kScaleGrey) << "y " << y;
      ASSERT_EQ(m.pixel(l.frameRight, y), kScaleGrey) << "y " << y;
    }
    // The frame ends exactly at frameRight: at x 365 with CallMode on and at x 820 with it off.
    EXPECT_EQ(m.pixel(l.frameRight + 1, 366), kGround);
    for (int x : l.ticks) {
      // Ticks hang from the frame's bottom line at y 459 down to y 464, just above the labels at y
      // 465.
      for (int y = 459; y < 465; ++y) ASSERT_EQ(m.pixel(x, y), kScaleGrey) << "tick " << x << " y " << y;
      // A tick is one pixel wide: the next column at mid-tick height is background.
      EXPECT_EQ(m.pixel(x + 1, 462), kGround) << "tick " << x;
    }
  }
}

TEST(Layout, PanelLabelsInWhite) {
  const struct {
    int x, y;
    const char* text;
  } labels[] = {{32, 448, "-20"},    {32, 422, "-10"},     {32, 398, "  0"},    {32, 374, " 10"},    {32, 363, " dB"},
                {5, 462, " Signal"}, {5, 474, "to Noise"}, {90, 495, "Bright"}, {144, 500, "Speed"}, {178, 500, "6"},
                {198, 500, "4.5"},   {233, 500, "3"},      {268, 500, "2"}};
  // The panel labels are checked in both modes because CallMode must not move them.
  for (bool callMode : {false, true}) {
    DisplayModel m;
    m.paint_run(*quiet_input(callMode));
    for (const auto& l : labels) EXPECT_TRUE(shows_text(m, l.x, l.y, l.text, kWhite)) << callMode;
  }
}

TEST(Layout, PanelSeparatorsAndSearchRange) {
  const struct {
    bool callMode;
    std::vector<int> separators, noSeparator, searchLines;
  } layouts[] = {
      {false, {135, 294, 412, 642}, {}, {335, 480}},
      {true, {135, 294}, {412, 642}, {115, 270}},
  };
  for (const auto& l : layouts) {
    SCOPED_TRACE(l.callMode ? "CallMode on" : "CallMode off");
    auto in = quiet_input(l.callMode);
    // Every bin is set to 50, which at brightness 30 paints (90, 90, 180). The red search lines
    // must still show over a lit waterfall.
    for (int b = 0; b < kSpectrumBins; ++b) in->smoothedSpectrum[b] = 50;
    DisplayModel m;
    m.paint_run(*in);
    for (int x = 5; x <= 820; ++x) ASSERT_EQ(m.pixel(x, 488), kScaleGrey) << "x " << x;
    for (int y = 488; y < 514; ++y) {
      ASSERT_EQ(m.pixel(5, y), kScaleGrey) << "y " << y;
      ASSERT_EQ(m.pixel(820, y), kScaleGrey) << "y " << y;
      for (int x : l.separators) ASSERT_EQ(m.pixel(x, y), kScaleGrey) << "x " << x << " y " << y;
      // Row 488 is the panel's top line and stays grey across all x. Gaps where separators are
      // absent are therefore checked only below it.
      if (y > 488) {
        for (int x : l.noSeparator) ASSERT_EQ(m.pixel(x, y), kGround) << "x " << x << " y " << y;
      }
    }
    for (int x : l.searchLines) {
      // Each search line is one pixel wide and covers y 370 to 459, with nothing red one row above
      // or below it.
      for (int y = 370; y < 460; ++y) ASSERT_EQ(m.pixel(x, y), kRed) << "x " << x << " y " << y;
      EXPECT_NE(m.pixel(x, 460), kRed);
      EXPECT_NE(m.pixel(x, 369), kRed);
      EXPECT_NE(m.pixel(x + 1, 400), kRed);
    }
  }
}

// Bins 43..797 across 755 columns (CallMode off), bins 255..554 across 300
// (on): each shown bin lights its column over all 85 rows, the others
// light nothing.
TEST(Layout, ShownBins) {
  const struct {
    bool callMode;
    int first, last;
  } layouts[] = {{false, 43, 797}, {true, 255, 554}};
  for (const auto& l : layouts) {
    SCOPED_TRACE(l.callMode ? "CallMode on" : "CallMode off");
    // The probes are the bins just outside each end, the ends themselves, their neighbours and the
    // middle. With CallMode off these are 42, 43, 44, 420, 796, 797 and 798.
    for (int bin : {l.first - 1, l.first, l.first + 1, (l.first + l.last) / 2, l.last - 1, l.last, l.last + 1}) {
      auto in = quiet_input(l.callMode);
      in->smoothedSpectrum[bin] = 1000;
      DisplayModel m;
      // 43 ticks at two rows each make 86 rows, one more than the 85-row history, so every visible
      // row holds the lit bin.
      for (int i = 0; i < 43; ++i) m.on_display_timer(*in);  // 86 rows fill the history
      int lit = 0;
      for (int y = 360; y < 470; ++y) {
        for (int x = 55; x < 820; ++x) {
          // Magnitude 1000 at brightness 30 saturates to white, so only the probed bin's column
          // can be white.
          if (m.pixel(x, y) != kWhite) continue;
          ++lit;
          // The column is 60 + bin - first. For example, bin 554 with CallMode on lands at x 359.
          ASSERT_EQ(x, 60 + bin - l.first) << "bin " << bin;
          ASSERT_TRUE(y >= 370 && y < 455) << "bin " << bin << " y " << y;
        }
      }
      EXPECT_EQ(lit, bin >= l.first && bin <= l.last ? 85 : 0) << "bin " << bin;
    }
  }
}

// The waterfall and the meters change only inside the regions the model
// reports, so the window may repaint just those.
TEST(Layout, ChangesStayInsideTheReportedRegions) {
  for (bool callMode : {false, true}) {
    SCOPED_TRACE(callMode ? "CallMode on" : "CallMode off");
    auto in = quiet_input(callMode);
    DisplayModel m;
    m.paint_run(*in);
    // The first paint reports the whole frame as changed.
    EXPECT_EQ(m.changed_regions()[0], (Rect{0, 0, kFrameWidth, kFrameHeight}));
    const std::vector<Colour> before(m.pixels(), m.pixels() + kFrameWidth * kFrameHeight);
    // The spectrum, a peak mark, both meter levels and the speed all change together, so that the
    // waterfall and the meters both repaint in one tick.
    for (int b = 0; b < kSpectrumBins; ++b) in->smoothedSpectrum[b] = static_cast<float>(b);
    in->peakMarks[300] = 255;
    in->signalLevel = 366;
    in->squelchLevel = 367;
    in->speedEstimate = 30;
    m.on_display_timer(*in);
    const auto regions = m.changed_regions();
    int changed = 0;
    for (int y = 0; y < kFrameHeight; ++y) {
      for (int x = 0; x < kFrameWidth; ++x) {
        if (m.pixel(x, y) == before[static_cast<std::size_t>(y) * kFrameWidth + x]) continue;
        ++changed;
        // Only two regions are reported, and each changed pixel must fall inside one of them.
        ASSERT_TRUE(regions[0].contains(x, y) || regions[1].contains(x, y)) << "(" << x << ", " << y << ")";
      }
    }
    // This guards against a tick that changed nothing, which would pass the region check
    // trivially.
    EXPECT_GT(changed, 1000);
  }
}

}  // namespace
}  // namespace quorvel::display::test
