/*
 * Paints the lower band of the window into frame_ through raster_. Each run turns the input's
 * spectrum into one row of colours and pushes it into history_. It then redraws either the whole
 * frame in painter's order or only the moving parts, and records in changed_ what the window must
 * copy. drawn_, drawnCallMode_ and squelchWasInMeter_ carry over between runs what the frame
 * already holds, so invalidate() or a layout change makes the next run draw everything.
 */
#include "display/display_model.h"

#include <algorithm>
#include <cmath>
#include <span>
#include <string_view>

namespace quorvel::display {
namespace {

// Layout of the lower band, client pixels.
constexpr int kWaterfallLeft = 60, kWaterfallTop = 370;
constexpr int kScaleLeft = 54, kScaleTop = 366, kScaleBottom = 459;
constexpr int kScaleRightWide = 820, kScaleRightNarrow = 365;
// Ticks run from the scale's bottom row 459 down to row 464; the scale labels' cells start at row
// 465.
constexpr int kTickBottom = 465;
constexpr int kPanelLeft = 5, kPanelTop = 488, kPanelRight = 820, kPanelBottom = 514;
constexpr int kMeterLeft = 5, kMeterTop = 366, kMeterRight = 30, kMeterBottom = 460;
// Search lines fill rows 370..459; the bottom row is excluded.
constexpr int kSearchTop = 370, kSearchBottom = 460;
// Grey dots span columns 145..285 because the right end is excluded. The green line is at most 140
// pixels, so it ends at 285 at most and never passes the grey.
constexpr int kSpeedLeft = 145, kSpeedRight = 286, kSpeedMaxLength = 140;

constexpr std::array kTicksWide{85, 153, 221, 289, 358, 426, 494, 563, 631, 700, 768};
constexpr std::array kTicksNarrow{76, 145, 211, 283, 350};
constexpr std::array kMeterScaleRows{453, 427, 403, 379};
constexpr std::array kSpeedRows{495, 496, 497};
constexpr std::array kSeparatorsAlways{294, 135};
constexpr int kSeparatorWideOnly = 642, kSeparatorWideOnly2 = 412;
constexpr std::array kSearchWide{335, 480};
constexpr std::array kSearchNarrow{115, 270};

// One label: its text, the top of its cell at y, and x its left edge or,
// for the scale, its right edge.
struct Label {
  int x = 0, y = 0;
  std::string_view text;
  Colour colour = kWhite;
};

constexpr Label scale_label(int x, std::string_view text) { return {x, kTickBottom, text, kScaleGrey}; }
constexpr Label white_label(int x, int y, std::string_view text) { return {x, y, text, kWhite}; }

constexpr std::array kScaleLabelsWide{
    scale_label(100, " 200"), scale_label(168, " 400"), scale_label(236, " 600"),    scale_label(304, " 800"),
    scale_label(373, "1000"), scale_label(441, "1200"), scale_label(511, "1400"),    scale_label(578, "1600"),
    scale_label(646, "1800"), scale_label(715, "2000"), scale_label(803, "2200 Hz"),
};
constexpr std::array kScaleLabelsNarrow{
    scale_label(90, " 800"),  scale_label(160, "1000"), scale_label(230, "1200"),
    scale_label(300, "1400"), scale_label(365, "1600"),
};
// The meter's labels and "Bright", then the speed meter's, in drawing order.
constexpr std::array kPanelLabels{
    white_label(32, 448, "-20"),     white_label(32, 422, "-10"),    white_label(32, 398, "  0"),
    white_label(32, 374, " 10"),     white_label(32, 363, " dB"),    white_label(5, 462, " Signal"),
    white_label(5, 474, "to Noise"), white_label(90, 495, "Bright"), white_label(144, 500, "Speed"),
    white_label(178, 500, "6"),      white_label(198, 500, "4.5"),   white_label(233, 500, "3"),
    white_label(268, 500, "2"),
};

// The frequency scale's labels (grey, right-aligned, top at y 465).
std::span<const Label> scale_labels(bool callModeOn) {
  if (callModeOn) return kScaleLabelsNarrow;
  return kScaleLabelsWide;
}

}  // namespace

Colour waterfall_colour(float magnitude, float peakMark, int brightness, bool blueWaterfall, bool symbolMarker) {
  // The marker's yellow wins over brightness: a peak bin is yellow even at brightness 0.
  if (symbolMarker && peakMark == 255.0f) return kPeakYellow;
  const float b = static_cast<float>(std::clamp(brightness, 0, 100));
  // Example: brightness 50 and magnitude 0.4 give 50 * 0.4 * 50 / 500 = 2, so level 2 and blue
  // rgb(2, 2, 4). Brightness 100 and magnitude 20 give 400, which is capped to 255 in every
  // channel.
  const float v = b * magnitude * b / 500.0f;
  // Truncated toward zero; capped before the conversion so that no float
  // outside the int range is converted.
  const int level = v >= 255.0f ? 255 : (v > 0.0f ? static_cast<int>(v) : 0);
  // Doubling passes 255 once level exceeds 127, hence the second cap.
  const int doubled = std::min(2 * level, 255);
  return blueWaterfall ? rgb(level, level, doubled) : rgb(level, doubled, level);
}

int confine_signal_level(int signalLevel) { return std::clamp(signalLevel, kMeterTop, kMeterBottom); }

int speed_line_length(float speedEstimate) {
  const float length = speedEstimate * 6.5f;
  // Written as !(length > 0) so that a NaN estimate, for which every comparison is false, gives 0
  // like a negative one. Example: 10 gives 65; 25 gives 162.5, capped to 140.
  if (!(length > 0.0f)) return 0;
  return length >= kSpeedMaxLength ? kSpeedMaxLength : static_cast<int>(length);
}

std::optional<int> squelch_from_press(int x, int y) {
  // Bounds are strict: the meter's edge rows 366 and 460 and columns 5 and 30 set nothing, so a
  // returned squelch lies in 367..459.
  if (x > kMeterLeft && x < kMeterRight && y > kMeterTop && y < kMeterBottom) return y;
  return std::nullopt;
}

Rect waterfall_region(bool callModeOn) { return {0, 362, callModeOn ? 362 : 820, 480}; }
Rect speed_region() { return {135, 489, 293, 513}; }

int first_shown_bin(bool callModeOn) { return callModeOn ? 255 : 43; }
int shown_columns(bool callModeOn) { return callModeOn ? 300 : kWaterfallWidth; }

// raster_ keeps a pointer into frame_, so frame_ is declared before it and must never be resized.
DisplayModel::DisplayModel()
    : frame_(static_cast<std::size_t>(kFrameWidth) * kFrameHeight, kGround),
      raster_(frame_.data(), kFrameWidth, kFrameHeight) {}

int DisplayModel::run(const DisplayInput& in, int rows) {
  const bool on = in.callModeOn;
  history_.set_narrow(on);
  if (rows > 0) {
    // The row is built once and pushed rows times, so a timer tick adds the same row twice.
    build_row(in);
    for (int i = 0; i < rows; ++i) history_.push(row_.data());
  }
  const int level = confine_signal_level(in.signalLevel);
  // The meter's rectangle covers rows 366..459 only. A squelch line outside it lands where the
  // partial update never repaints, so only a full repaint erases it: on every run while it is
  // outside, and on the first run after it comes back.
  const bool squelchInMeter = in.squelchLevel >= kMeterTop && in.squelchLevel < kMeterBottom;
  const bool full = !drawn_ || on != drawnCallMode_ || !squelchInMeter || !squelchWasInMeter_;

  if (full) {
    // The whole picture, in the painter's order: ground, waterfall, scale
    // and panel, meter, labels, speed meter, search range.
    raster_.fill({0, 0, kFrameWidth, kFrameHeight}, kGround);
    draw_waterfall(on);
    draw_scale_and_panel(on);
    draw_meter(level, in.squelchLevel);
    draw_speed_lines(in.speedEstimate);
    draw_labels();
    draw_search_lines(on);
    // The second rectangle stays empty because the first covers the whole frame.
    changed_ = {Rect{0, 0, kFrameWidth, kFrameHeight}, Rect{}};
  } else {
    // Only what moves. None of it overlaps a label or the scale, and the
    // search lines go over the waterfall last, as in the whole picture.
    draw_waterfall(on);
    draw_meter(level, in.squelchLevel);
    draw_speed_lines(in.speedEstimate);
    draw_search_lines(on);
    changed_ = {waterfall_region(on), speed_region()};
  }
  drawn_ = true;
  drawnCallMode_ = on;
  squelchWasInMeter_ = squelchInMeter;
  // The caller writes this confined level, not the input, back to the receiver.
  return level;
}

void DisplayModel::build_row(const DisplayInput& in) {
  const int first = first_shown_bin(in.callModeOn);
  // In narrow layout only kNarrowWritten bins starting at bin 255 are coloured; first + count must
  // not pass kSpectrumBins.
  const int count = in.callModeOn ? kNarrowWritten : kWaterfallWidth;
  const int brightness = in.waterfallBrightness;
  for (int i = 0; i < count; ++i) {
    row_[i] = waterfall_colour(in.smoothedSpectrum[first + i], in.peakMarks[first + i], brightness, in.blueWaterfall,
                               in.symbolMarker);
  }
}

void DisplayModel::draw_waterfall(bool callModeOn) {
  const int width = shown_columns(callModeOn);
  for (int k = 0; k < kWaterfallRows; ++k) {
    const Colour* src = history_.row(k);
    // History row k goes to frame row 370 + k from column 60. In narrow layout only 300 columns
    // are copied, and the columns right of them keep what the last full repaint put there.
    std::copy(src, src + width, &frame_[static_cast<std::size_t>(kWaterfallTop + k) * kFrameWidth + kWaterfallLeft]);
  }
}

void DisplayModel::draw_scale_and_panel(bool callModeOn) {
  raster_.frame(kScaleLeft, kScaleTop, callModeOn ? kScaleRightNarrow : kScaleRightWide, kScaleBottom, kScaleGrey);
  const std::span<const int> ticks = callModeOn ? std::span<const int>(kTicksNarrow) : std::span<const int>(kTicksWide);
  for (int x : ticks) raster_.vline(x, kScaleBottom, kTickBottom, kScaleGrey);
  for (const Label& l : scale_labels(callModeOn)) raster_.text_right(l.x, l.y, l.text, l.colour);

  raster_.frame(kPanelLeft, kPanelTop, kPanelRight, kPanelBottom, kScaleGrey);
  if (!callModeOn) {
    raster_.vline(kSeparatorWideOnly, kPanelTop, kPanelBottom, kScaleGrey);
    raster_.vline(kSeparatorWideOnly2, kPanelTop, kPanelBottom, kScaleGrey);
  }
  for (int x : kSeparatorsAlways) raster_.vline(x, kPanelTop, kPanelBottom, kScaleGrey);
}

void DisplayModel::draw_meter(int level, int squelchLevel) {
  // Ground over the whole meter first, so a bar that shrank since the last run is erased. The
  // green bar then runs from the level row to the bottom: level 400 fills rows 400..459, while
  // level 460 gives an empty rectangle and no bar.
  raster_.rectangle(kMeterLeft, kMeterTop, kMeterRight, kMeterBottom, kMeterGround, kBasePen);
  raster_.rectangle(kMeterLeft, level, kMeterRight, kMeterBottom, kMeterGreen, kBasePen);
  for (int y : kMeterScaleRows) raster_.hline(kMeterLeft, kMeterRight, y, kBasePen);
  // The red squelch line comes last so it lies over the bar and the scale rows.
  raster_.hline(kMeterLeft, kMeterRight, squelchLevel, kRed);
}

void DisplayModel::draw_speed_lines(float speedEstimate) {
  const int length = speed_line_length(speedEstimate);
  // Both dotted lines start at column 145, so the green dots fall on the grey ones; length 0 draws
  // no green.
  for (int y : kSpeedRows) raster_.dotted_hline(kSpeedLeft, kSpeedRight, y, kSpeedGrey);
  for (int y : kSpeedRows) raster_.dotted_hline(kSpeedLeft, kSpeedLeft + length, y, kSpeedGreen);
}

void DisplayModel::draw_labels() {
  for (const Label& l : kPanelLabels) raster_.text_left(l.x, l.y, l.text, l.colour);
}

void DisplayModel::draw_search_lines(bool callModeOn) {
  for (int x : callModeOn ? kSearchNarrow : kSearchWide) raster_.vline(x, kSearchTop, kSearchBottom, kRed);
}

}  // namespace quorvel::display
