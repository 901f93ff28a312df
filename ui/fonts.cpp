#include "ui/fonts.h"

#include <QStringList>

namespace quorvel {

namespace {

QFont face(const QStringList& families, int pixelHeight, bool bold) {
  QFont f;
  f.setFamilies(families);
  f.setPixelSize(pixelHeight);
  f.setWeight(bold ? QFont::Bold : QFont::Normal);
  return f;
}

}  // namespace

QFont arial_font(int h, bool bold) { return face({"Arial", "Liberation Sans"}, h, bold); }
QFont calibri_font(int h, bool bold) { return face({"Calibri", "Carlito"}, h, bold); }
QFont tahoma_font(int h, bool bold) { return face({"Tahoma", "DejaVu Sans"}, h, bold); }
QFont courier_font(int h, bool bold) { return face({"Courier New", "Liberation Mono"}, h, bold); }

}  // namespace quorvel
