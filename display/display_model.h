// The waterfall display and its meters as pixels: the lower band of the
// main window (waterfall, frequency scale, search-range lines, the
// signal-to-noise meter with the squelch line, the speed meter and the
// labels) drawn into a 32-bit image of the client area, 825 x 514 pixels,
// 0xFFRRGGBB per pixel. The window only copies this image to the screen;
// its child controls (panes, buttons, slider) cover the rest.
//
// Thread contract: a DisplayModel belongs to the window thread. It never
// reads the receiver itself: the caller fills a DisplayInput from one
// snapshot per tick and writes the confined SignalLevel that every run
// returns back to the receiver.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "display/raster.h"
#include "display/waterfall_history.h"
#include "receiver/receiver.h"

namespace quorvel::display {

inline constexpr int kFrameWidth = 825;
inline constexpr int kFrameHeight = 514;

inline constexpr Colour kGround = rgb(64, 64, 64);
inline constexpr Colour kBasePen = rgb(221, 221, 221);
inline constexpr Colour kScaleGrey = rgb(128, 128, 128);
inline constexpr Colour kMeterGround = rgb(80, 80, 80);
inline constexpr Colour kMeterGreen = rgb(0, 176, 0);
inline constexpr Colour kRed = rgb(255, 0, 0);
inline constexpr Colour kWhite = rgb(255, 255, 255);
inline constexpr Colour kSpeedGrey = rgb(136, 136, 136);
inline constexpr Colour kSpeedGreen = rgb(0, 255, 0);
inline constexpr Colour kPeakYellow = rgb(255, 255, 0);

// Everything one run of the display reads, filled from one snapshot.
struct DisplayInput {
  std::array<float, kSpectrumBins> smoothedSpectrum{};  // SmoothedSpectrum
  std::array<float, kSpectrumBins> peakMarks{};         // PeakMarks, 255 at the peak bin
  int signalLevel = 460;                                // SignalLevel: meter row, smaller is stronger
  int squelchLevel = 425;                               // SquelchLevel: row of the squelch line
  float speedEstimate = 0.0f;                           // SpeedEstimate
  int waterfallBrightness = 0;                          // 0..100 (values outside are taken as the nearer end)
  bool blueWaterfall = true;
  bool symbolMarker = true;
  bool callModeOn = false;
};

// The colour of one waterfall bin: v = trunc(B * magnitude * B / 500) in
// float arithmetic; blue palette (v, v, 2v), green (v, 2v, v), each capped
// at 255; yellow when the marker is on and the bin's peak mark is 255.
// Magnitudes that are negative or not a number give black.
Colour waterfall_colour(float magnitude, float peakMark, int brightness, bool blueWaterfall, bool symbolMarker);

// SignalLevel confined to the meter, 366..460.
int confine_signal_level(int signalLevel);

// Length of the green speed line: min(140, trunc(speedEstimate * 6.5)),
// never negative.
int speed_line_length(float speedEstimate);

// A left-button press at client (x, y): inside the meter (5 < x < 30 and
// 366 < y < 460) it sets SquelchLevel to y; anywhere else nothing.
std::optional<int> squelch_from_press(int x, int y);

// What a timer tick repaints: the waterfall with the meter, and the speed
// meter.
Rect waterfall_region(bool callModeOn);
Rect speed_region();

// First bin shown at the waterfall's left edge, and the number of columns
// shown (one bin per column).
int first_shown_bin(bool callModeOn);
int shown_columns(bool callModeOn);

class DisplayModel {
 public:
  DisplayModel();
  DisplayModel(const DisplayModel&) = delete;
  DisplayModel& operator=(const DisplayModel&) = delete;

  // One DisplayTimer tick: two runs of the painter, so two rows from this
  // input, and the meters. Returns the confined SignalLevel.
  int on_display_timer(const DisplayInput& in) { return run(in, 2); }
  // One run of the painter: one row.
  int paint_run(const DisplayInput& in) { return run(in, 1); }
  // Draws again from the history without adding a row (an expose while the
  // timer stands still). Returns the confined SignalLevel.
  int redraw(const DisplayInput& in) { return run(in, 0); }

  // Draw everything on the next run, not only what moves.
  void invalidate() { drawn_ = false; }

  const Colour* pixels() const { return frame_.data(); }
  Colour pixel(int x, int y) const { return frame_[static_cast<std::size_t>(y) * kFrameWidth + x]; }

  // What the last run changed: the whole frame, or the waterfall and the
  // speed meter regions (an empty second rectangle when not needed).
  std::array<Rect, 2> changed_regions() const { return changed_; }

 private:
  int run(const DisplayInput& in, int rows);
  void build_row(const DisplayInput& in);
  void draw_waterfall(bool callModeOn);
  void draw_scale_and_panel(bool callModeOn);
  void draw_meter(int level, int squelchLevel);
  void draw_speed_lines(float speedEstimate);
  void draw_labels();
  void draw_search_lines(bool callModeOn);

  std::vector<Colour> frame_;
  Raster raster_;
  WaterfallHistory history_;
  std::array<Colour, kWaterfallWidth> row_{};
  std::array<Rect, 2> changed_{};
  bool drawn_ = false;          // the static parts are in frame_
  bool drawnCallMode_ = false;  // ... for this layout
  bool squelchWasInMeter_ = true;
};

}  // namespace quorvel::display
