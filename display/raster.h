// Drawing on a 32-bit image (0xFFRRGGBB per pixel, rows top to bottom, no
// padding): the few operations the display needs, with the pixel rules of
// the classic desktop drawing surface it is laid out for:
//   - a line from a to b covers a and stops one pixel short of b;
//   - a closed outline through corner points therefore covers every corner;
//   - a rectangle from (left, top) to (right, bottom) covers the columns
//     left .. right-1 and rows top .. bottom-1, outline included, and draws
//     nothing when it is empty.
// Everything is clipped to the image. Only horizontal and vertical lines.
#pragma once

#include <cstdint>
#include <string_view>

namespace quorvel::display {

using Colour = std::uint32_t;

constexpr Colour rgb(int r, int g, int b) {
  return 0xFF000000u | (static_cast<Colour>(r & 0xFF) << 16) | (static_cast<Colour>(g & 0xFF) << 8) |
         static_cast<Colour>(b & 0xFF);
}
constexpr int red_of(Colour c) { return static_cast<int>((c >> 16) & 0xFF); }
constexpr int green_of(Colour c) { return static_cast<int>((c >> 8) & 0xFF); }
constexpr int blue_of(Colour c) { return static_cast<int>(c & 0xFF); }

// Half-open: columns left .. right-1, rows top .. bottom-1.
struct Rect {
  int left = 0, top = 0, right = 0, bottom = 0;
  bool contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
  bool operator==(const Rect&) const = default;
};

class Raster {
 public:
  Raster(Colour* pixels, int width, int height) : px_(pixels), w_(width), h_(height) {}

  int width() const { return w_; }
  int height() const { return h_; }
  Colour at(int x, int y) const { return px_[static_cast<std::size_t>(y) * w_ + x]; }
  void put(int x, int y, Colour c) {
    if (x >= 0 && x < w_ && y >= 0 && y < h_) px_[static_cast<std::size_t>(y) * w_ + x] = c;
  }

  void fill(Rect r, Colour c);
  // From (x0, y) towards (x1, y), x1 excluded.
  void hline(int x0, int x1, int y, Colour c);
  // From (x, y0) towards (x, y1), y1 excluded.
  void vline(int x, int y0, int y1, Colour c);
  // As hline, every other pixel, the first one drawn.
  void dotted_hline(int x0, int x1, int y, Colour c);
  // Outline through (left, top), (right, top), (right, bottom), (left,
  // bottom) and back: all four corners included.
  void frame(int left, int top, int right, int bottom, Colour pen);
  // Filled rectangle with a one-pixel outline (see the rules above).
  void rectangle(int left, int top, int right, int bottom, Colour fillColour, Colour pen);
  // Text in the built-in face, cell top at y; left or right edge at x.
  void text_left(int x, int y, std::string_view text, Colour c);
  void text_right(int x, int y, std::string_view text, Colour c);

 private:
  Colour* px_;
  int w_, h_;
};

}  // namespace quorvel::display
