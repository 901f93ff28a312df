// The face the ReceivePane asks for: Arial, or the metric-compatible
// Liberation Sans where it is missing. Sizes are in pixels.
#pragma once

#include <QFont>

namespace quorvel {

// Arial with a character cell `cellHeight` pixels high and characters
// `averageWidth` pixels wide on average (narrowed or widened to fit).
QFont arial_cell_font(int cellHeight, int averageWidth, bool bold);

}  // namespace quorvel
