// A small fixed-pitch bitmap face for the display's labels, so that the
// pixels of the whole display come from the core and can be checked in tests.
//
// Every character takes a cell of 6 x 13 pixels: a 5-pixel glyph and one
// column of space, the body of capitals and digits 7 rows high starting two
// rows below the cell's top, descenders two rows below the body. Printable
// ASCII (32..126) has its own glyph; any other byte is drawn as '?'.
// Plain functions on immutable tables; safe from any thread.
#pragma once

#include <cstdint>
#include <string_view>

namespace quorvel::display {

inline constexpr int kGlyphWidth = 5;
inline constexpr int kGlyphRows = 9;  // 7 body rows + 2 descender rows
inline constexpr int kCellWidth = 6;  // advance per character
inline constexpr int kCellHeight = 13;
inline constexpr int kGlyphTopOffset = 2;  // first body row below the cell's top

// True where the glyph of `c` has ink at column `col` (0..4) and glyph row
// `row` (0..8); false outside the glyph.
bool glyph_ink(unsigned char c, int col, int row);

// Width in pixels of `text` drawn with this face.
inline int text_width(std::string_view text) { return static_cast<int>(text.size()) * kCellWidth; }

// Draws `text` with its cell's top-left corner at (x, y) into a 32-bit image
// of `width` x `height` pixels (row stride `width`), writing `colour` where
// the glyphs have ink and nothing elsewhere (transparent background).
// Pixels outside the image are skipped.
void draw_text(std::uint32_t* image, int width, int height, int x, int y, std::string_view text, std::uint32_t colour);

}  // namespace quorvel::display
