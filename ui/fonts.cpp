#include "ui/fonts.h"

#include <QFontMetrics>
#include <QStringList>
#include <algorithm>

namespace quorvel {

namespace {

QFont face(const QStringList& families, int pixelHeight, bool bold) {
  QFont f;
  f.setFamilies(families);
  f.setPixelSize(pixelHeight);
  f.setWeight(bold ? QFont::Bold : QFont::Normal);
  return f;
}

// A face asked for as the classic desktop font calls do: the character cell
// (ascent and descent) `cellHeight` pixels high and characters `averageWidth`
// pixels wide on average, the face narrowed or widened to get there.
QFont cell_face(const QStringList& families, int cellHeight, int averageWidth, bool bold) {
  QFont f = face(families, cellHeight, bold);
  const int height = QFontMetrics(f).height();
  if (height > 0) f.setPixelSize(std::max(1, (cellHeight * cellHeight + height / 2) / height));
  const int average = QFontMetrics(f).averageCharWidth();
  if (average > 0) f.setStretch(std::clamp((100 * averageWidth + average / 2) / average, 50, 200));
  return f;
}

}  // namespace

QFont arial_cell_font(int cellHeight, int averageWidth, bool bold) {
  return cell_face({"Arial", "Liberation Sans"}, cellHeight, averageWidth, bold);
}

}  // namespace quorvel
