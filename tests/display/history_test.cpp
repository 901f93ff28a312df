// The waterfall's history: newest row on top, two rows per timer tick, the
// picture across CallMode switches, and the same pixels whether the model
// draws everything or only what moves.
#include <random>
#include <vector>

#include "display_fixture.h"

namespace quorvel::display::test {
namespace {

// The canvas the history must look like: every run moves the moved columns
// down by one row and writes the new row on top; unwritten moved columns
// keep their top colour; the other columns stand still.
struct ReferenceCanvas {
  std::vector<Colour> c = std::vector<Colour>(kWaterfallRows * kWaterfallWidth, rgb(0, 0, 0));
  void run(const DisplayInput& in) {
    const int first = first_shown_bin(in.callModeOn);
    const int written = in.callModeOn ? 345 : 755, moved = in.callModeOn ? 600 : 755;
    for (int x = 0; x < moved; ++x) {
      for (int k = kWaterfallRows - 1; k > 0; --k) c[k * kWaterfallWidth + x] = c[(k - 1) * kWaterfallWidth + x];
      if (x < written) {
        c[x] = waterfall_colour(in.smoothedSpectrum[first + x], in.peakMarks[first + x], in.waterfallBrightness,
                                in.blueWaterfall, in.symbolMarker);
      }
    }
  }
};

void random_spectrum(DisplayInput& in, std::mt19937& rng) {
  std::uniform_real_distribution<float> magnitude(0.0f, 15.0f);
  for (float& v : in.smoothedSpectrum) v = magnitude(rng);
  in.peakMarks.fill(0.0f);
  in.peakMarks[std::uniform_int_distribution<int>(0, kSpectrumBins - 1)(rng)] = 255.0f;
}

TEST(History, NewestOnTopOldestDropsOut) {
  auto in = quiet_input();
  in->waterfallBrightness = 10;  // v = magnitude / 5
  DisplayModel m;
  for (int run = 1; run <= 90; ++run) {
    in->smoothedSpectrum[43] = static_cast<float>(run) * 5.0f;  // column 0 shows (run, run, 2 run)
    m.paint_run(*in);
  }
  for (int k = 0; k < kWaterfallRows; ++k) EXPECT_EQ(red_of(m.pixel(60, 370 + k)), 90 - k) << "row " << k;
  EXPECT_EQ(m.pixel(60, 455), kGround);
}

TEST(History, TwoRowsPerTimerTickNoneOnRedraw) {
  auto in = quiet_input();
  DisplayModel m;
  in->smoothedSpectrum[43] = 100;  // (180, 180, 255)
  m.on_display_timer(*in);
  in->smoothedSpectrum[43] = 50;  // (90, 90, 180)
  m.on_display_timer(*in);
  in->smoothedSpectrum[43] = 1000;
  m.redraw(*in);
  const Colour expected[] = {rgb(90, 90, 180), rgb(90, 90, 180), rgb(180, 180, 255), rgb(180, 180, 255), rgb(0, 0, 0)};
  for (int k = 0; k < 5; ++k) EXPECT_EQ(m.pixel(60, 370 + k), expected[k]) << "row " << k;
}

// Long runs in either layout and quick switches: the columns that are out of
// sight while CallMode is on come back as they were.
TEST(History, SamePictureAsAMovingCanvasAcrossCallModeSwitches) {
  std::mt19937 rng(11);
  auto in = quiet_input();
  in->waterfallBrightness = 70;
  ReferenceCanvas ref;
  DisplayModel m;
  const int phases[][2] = {{0, 120}, {1, 30}, {0, 10}, {1, 100}, {0, 1}, {1, 1}, {0, 3}, {1, 40}, {0, 90}};
  for (const auto& phase : phases) {
    in->callModeOn = phase[0] != 0;
    for (int run = 0; run < phase[1]; ++run) {
      random_spectrum(*in, rng);
      in->blueWaterfall = run % 3 != 0;
      ref.run(*in);
      m.paint_run(*in);
      const int width = shown_columns(in->callModeOn);
      for (int k = 0; k < kWaterfallRows; ++k) {
        for (int x = 0; x < width; ++x) {
          if (m.pixel(60 + x, 370 + k) == kRed) continue;  // the search-range lines
          ASSERT_EQ(m.pixel(60 + x, 370 + k), ref.c[k * kWaterfallWidth + x])
              << "CallMode " << in->callModeOn << " run " << run << " row " << k << " column " << x;
        }
      }
    }
  }
}

// Drawing only what moves gives the pixels of drawing everything.
TEST(History, PartialRedrawEqualsFullRedraw) {
  std::mt19937 rng(5);
  auto in = quiet_input();
  DisplayModel partial, full;
  std::uniform_int_distribution<int> pick(0, 9);
  for (int step = 0; step < 400; ++step) {
    random_spectrum(*in, rng);
    switch (pick(rng)) {
      case 0: in->callModeOn = !in->callModeOn; break;
      case 1: in->squelchLevel = std::uniform_int_distribution<int>(300, 520)(rng); break;
      case 2: in->squelchLevel = std::uniform_int_distribution<int>(366, 459)(rng); break;
      case 3: in->signalLevel = std::uniform_int_distribution<int>(250, 600)(rng); break;
      case 4: in->speedEstimate = std::uniform_real_distribution<float>(-1.0f, 30.0f)(rng); break;
      case 5: in->waterfallBrightness = std::uniform_int_distribution<int>(0, 100)(rng); break;
      case 6: in->symbolMarker = !in->symbolMarker; break;
      default: break;
    }
    const int rows = step % 3;
    full.invalidate();
    const int a = rows == 2 ? partial.on_display_timer(*in) : rows == 1 ? partial.paint_run(*in) : partial.redraw(*in);
    const int b = rows == 2 ? full.on_display_timer(*in) : rows == 1 ? full.paint_run(*in) : full.redraw(*in);
    ASSERT_EQ(a, b);
    for (int i = 0; i < kFrameWidth * kFrameHeight; ++i) {
      ASSERT_EQ(partial.pixels()[i], full.pixels()[i])
          << "step " << step << " at (" << i % kFrameWidth << ", " << i / kFrameWidth << ")";
    }
  }
}

}  // namespace
}  // namespace quorvel::display::test
