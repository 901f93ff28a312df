// The faces the window asks for, with the metric-compatible free faces that
// stand in for them where they are missing: Liberation Sans for Arial,
// Carlito for Calibri, Liberation Mono for Courier New, DejaVu Sans for
// Tahoma. Heights are in pixels.
#pragma once

#include <QFont>

namespace quorvel {

QFont arial_font(int pixelHeight, bool bold);
// Arial with a character cell `cellHeight` pixels high and characters
// `averageWidth` pixels wide on average (narrowed or widened to fit).
QFont arial_cell_font(int cellHeight, int averageWidth, bool bold);
QFont calibri_font(int pixelHeight, bool bold);
QFont tahoma_font(int pixelHeight, bool bold);
QFont courier_font(int pixelHeight, bool bold);

}  // namespace quorvel
