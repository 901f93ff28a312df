// The waterfall's history: the 85 rows of colours shown under the scale,
// newest first, kept as a ring of rows so that adding a row moves nothing.
//
// The picture is the one of a canvas whose rows are moved down by one pixel
// per run, over a width that depends on the layout:
//   - wide (CallMode off): all 755 columns are written and move down;
//   - narrow (CallMode on): columns 0..344 are written, columns 345..599
//     move down while the top row keeps its colour, and columns 600..754
//     stand still. They are out of sight while narrow, and show their old
//     content again when the layout turns wide.
// The ring moves every column; the columns that must stand still are saved
// when the layout turns narrow and put back when it turns wide, so the
// picture is the same. Window thread only; allocates only when made.
#pragma once

#include <vector>

#include "display/raster.h"

namespace quorvel::display {

inline constexpr int kWaterfallRows = 85;
inline constexpr int kWaterfallWidth = 755;  // bins 43..797, the wide range
inline constexpr int kNarrowWritten = 345;   // bins 255..599
inline constexpr int kNarrowMoved = 600;     // columns moved while narrow

class WaterfallHistory {
 public:
  WaterfallHistory();  // every pixel black

  // Chooses the layout for what follows; the rows read afterwards show the
  // picture of that layout.
  void set_narrow(bool narrow);
  bool narrow() const { return narrow_; }

  // Adds the newest row: kWaterfallWidth colours when wide, kNarrowWritten
  // when narrow.
  void push(const Colour* row);

  // Row k of the picture, 0 the newest, kWaterfallWidth colours.
  const Colour* row(int k) const {
    return &rows_[static_cast<std::size_t>((head_ + k) % kWaterfallRows) * kWaterfallWidth];
  }

 private:
  Colour* slot(int index) { return &rows_[static_cast<std::size_t>(index) * kWaterfallWidth]; }

  static constexpr int kStillWidth = kWaterfallWidth - kNarrowMoved;
  std::vector<Colour> rows_;
  std::vector<Colour> still_;  // columns 600..754 of every row while narrow
  int head_ = 0;               // ring index of row 0
  bool narrow_ = false;
};

}  // namespace quorvel::display
