/*
 * Keeps the picture as a ring where push only moves head_ back one slot. set_narrow swaps the
 * still columns between every row and still_, indexed by picture row rather than ring slot.
 */
#include "display/waterfall_history.h"

#include <algorithm>

namespace quorvel::display {

WaterfallHistory::WaterfallHistory()
    : rows_(static_cast<std::size_t>(kWaterfallRows) * kWaterfallWidth, rgb(0, 0, 0)),
      still_(static_cast<std::size_t>(kWaterfallRows) * kStillWidth, rgb(0, 0, 0)) {}

void WaterfallHistory::set_narrow(bool narrow) {
  if (narrow == narrow_) return;
  for (int k = 0; k < kWaterfallRows; ++k) {
    // Picture row k, not slot k, so columns saved from row k go back into row k however far the
    // ring turned meanwhile.
    Colour* r = slot((head_ + k) % kWaterfallRows) + kNarrowMoved;
    Colour* s = &still_[static_cast<std::size_t>(k) * kStillWidth];
    if (narrow) {
      std::copy(r, r + kStillWidth, s);
    } else {
      std::copy(s, s + kStillWidth, r);
    }
  }
  narrow_ = narrow;
}

void WaterfallHistory::push(const Colour* row) {
  const int previous = head_;
  head_ = (head_ + kWaterfallRows - 1) % kWaterfallRows;  // the oldest slot becomes row 0
  Colour* top = slot(head_);
  if (!narrow_) {
    std::copy(row, row + kWaterfallWidth, top);
    return;
  }
  std::copy(row, row + kNarrowWritten, top);
  const Colour* old = slot(previous);
  // The new top row repeats columns 345..599 of the previous top, so that band moves down while
  // its top keeps its colour.
  std::copy(old + kNarrowWritten, old + kNarrowMoved, top + kNarrowWritten);
  // Columns from kNarrowMoved on are out of sight and restored by set_narrow.
}

}  // namespace quorvel::display
