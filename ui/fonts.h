// The faces the window asks for, with the metric-compatible free faces that
// stand in for them where they are missing: Liberation Sans for Arial,
// Carlito for Calibri, Liberation Mono for Courier New, DejaVu Sans for
// Tahoma. Heights are in pixels.
#pragma once

#include <QFont>

namespace quorvel {

QFont arial_font(int pixelHeight, bool bold);
QFont calibri_font(int pixelHeight, bool bold);
QFont tahoma_font(int pixelHeight, bool bold);
QFont courier_font(int pixelHeight, bool bold);

}  // namespace quorvel
