// Helpers shared by the display tests: inputs, and reading the model's image.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "display/bitmap_font.h"
#include "display/display_model.h"

namespace quorvel::display::test {

// A quiet input: no spectrum, no peak, the meters at rest.
inline std::unique_ptr<DisplayInput> quiet_input(bool callModeOn = false) {
  auto in = std::make_unique<DisplayInput>();
  in->signalLevel = 430;
  in->squelchLevel = 425;
  in->waterfallBrightness = 30;
  in->callModeOn = callModeOn;
  return in;
}

inline std::string rgb_text(Colour c) {
  return "(" + std::to_string(red_of(c)) + ", " + std::to_string(green_of(c)) + ", " + std::to_string(blue_of(c)) + ")";
}

// Checks that the text's glyphs appear in `colour` with the cell's top-left
// at (x, y) and nothing of that colour elsewhere inside its cells.
inline ::testing::AssertionResult shows_text(const DisplayModel& m, int x, int y, std::string_view text,
                                             Colour colour) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    for (int row = 0; row < kCellHeight; ++row) {
      for (int col = 0; col < kCellWidth; ++col) {
        const int px = x + static_cast<int>(i) * kCellWidth + col, py = y + row;
        const bool ink = glyph_ink(static_cast<unsigned char>(text[i]), col, row - kGlyphTopOffset);
        if (ink != (m.pixel(px, py) == colour)) {
          return ::testing::AssertionFailure()
                 << "\"" << text << "\" at (" << x << ", " << y << "): pixel (" << px << ", " << py << ") is "
                 << rgb_text(m.pixel(px, py)) << (ink ? ", expected ink" : ", expected no ink");
        }
      }
    }
  }
  return ::testing::AssertionSuccess();
}

}  // namespace quorvel::display::test
