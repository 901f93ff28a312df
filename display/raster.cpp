/*
 * Drawing primitives on a borrowed image of w_ x h_ pixels. Every filled shape goes through fill,
 * which clips to the image; text goes to the bitmap face on the same image.
 */
#include "display/raster.h"

#include <algorithm>

#include "display/bitmap_font.h"

namespace quorvel::display {

void Raster::fill(Rect r, Colour c) {
  const int l = std::max(r.left, 0), t = std::max(r.top, 0);
  const int rr = std::min(r.right, w_), b = std::min(r.bottom, h_);
  for (int y = t; y < b; ++y)
    std::fill(px_ + static_cast<std::size_t>(y) * w_ + l, px_ + static_cast<std::size_t>(y) * w_ + rr, c);
}

void Raster::hline(int x0, int x1, int y, Colour c) {
  if (x0 == x1) return;
  // The end point is excluded in either direction: hline(10, 5, y) fills 6..10, and hline(5, 10,
  // y) fills 5..9.
  const int lo = x0 < x1 ? x0 : x1 + 1, hi = x0 < x1 ? x1 : x0 + 1;
  fill({lo, y, hi, y + 1}, c);
}

void Raster::vline(int x, int y0, int y1, Colour c) {
  if (y0 == y1) return;
  const int lo = y0 < y1 ? y0 : y1 + 1, hi = y0 < y1 ? y1 : y0 + 1;
  fill({x, lo, x + 1, hi}, c);
}

void Raster::dotted_hline(int x0, int x1, int y, Colour c) {
  const int step = x0 < x1 ? 1 : -1;
  for (int x = x0, i = 0; x != x1; x += step, ++i) {
    if (i % 2 == 0) put(x, y, c);
  }
}

void Raster::frame(int left, int top, int right, int bottom, Colour pen) {
  // Each side starts where the previous one stopped and excludes its own end, so every corner is
  // drawn once and the outline includes right and bottom.
  hline(left, right, top, pen);
  vline(right, top, bottom, pen);
  hline(right, left, bottom, pen);
  vline(left, bottom, top, pen);
}

void Raster::rectangle(int left, int top, int right, int bottom, Colour fillColour, Colour pen) {
  // Unlike frame, right and bottom are exclusive here, and the pen border lies inside the filled
  // area.
  if (right <= left || bottom <= top) return;
  fill({left, top, right, bottom}, fillColour);
  fill({left, top, right, top + 1}, pen);
  fill({left, bottom - 1, right, bottom}, pen);
  fill({left, top, left + 1, bottom}, pen);
  fill({right - 1, top, right, bottom}, pen);
}

void Raster::text_left(int x, int y, std::string_view text, Colour c) { draw_text(px_, w_, h_, x, y, text, c); }

void Raster::text_right(int x, int y, std::string_view text, Colour c) {
  // x is the right edge: "2200 Hz" is 42 pixels wide, so at x 803 it starts at 761.
  draw_text(px_, w_, h_, x - text_width(text), y, text, c);
}

}  // namespace quorvel::display
