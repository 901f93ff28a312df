/*
 * Shows text converted from Windows-1252 to UTF-8 in a QTextEdit, each insertion carrying the
 * format in format_. set_insertion_colour changes that format, and append_text and replace_text
 * use it. After every insertion, trim keeps the document under kMaxCharacters by removing the
 * oldest text.
 */
#include "ui/callmode/callmode_pane.h"

#include <QFile>
#include <QFontMetrics>
#include <QPalette>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>
#include <cmath>

#include "modem/text_codec.h"

namespace quorvel {

QFont callmode_font(bool bold) {
  QFont font;
  font.setFamilies({QStringLiteral("Calibri"), QStringLiteral("Carlito")});
  font.setWeight(bold ? QFont::Bold : QFont::Normal);
  // A 16-pixel cell: ascent plus descent of this face is about 1.22 em.
  font.setPixelSize(13);
  // Characters 6 pixels wide on average.
  const int average = QFontMetrics(font).averageCharWidth();
  // Scales the width so that the average advance approaches 6 pixels: an average of 8 gives a
  // stretch of 75 percent, and the result is clamped to 50..150.
  if (average > 0) font.setStretch(std::clamp(static_cast<int>(std::lround(600.0 / average)), 50, 150));
  return font;
}

CallModePane::CallModePane(QColor background, QWidget* parent) : QTextEdit(parent) {
  setAcceptRichText(false);  // a paste brings plain text only
  setFont(callmode_font(true));
  QPalette p = palette();
  p.setColor(QPalette::Base, background);
  p.setColor(QPalette::Text, Qt::black);
  setPalette(p);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setLineWrapMode(QTextEdit::WidgetWidth);
  setContextMenuPolicy(Qt::NoContextMenu);  // the tab strip owns the right click
  setFrameShape(QFrame::StyledPanel);
  format_.setForeground(Qt::black);
}

void CallModePane::set_insertion_colour(Rgb colour) {
  // kKeepColour leaves the format untouched, so later insertions keep the previous colour.
  if (colour == kKeepColour) return;
  format_.setForeground(QColor(static_cast<QRgb>(colour)));
}

void CallModePane::append_text(Rgb colour, std::string_view text) {
  set_insertion_colour(colour);
  if (text.empty()) return;
  QTextCursor end(document());
  end.movePosition(QTextCursor::End);
  end.insertText(QString::fromUtf8(cp1252_to_utf8(text)), format_);
  trim();
  // While a selection is held, the caret is left alone, so the selection is not cleared.
  if (!textCursor().hasSelection()) {
    // The caret follows the text and stays in view.
    setTextCursor(end);
    ensureCursorVisible();
  }
}

void CallModePane::replace_text(std::string_view text) {
  clear();
  QTextCursor c(document());
  c.insertText(QString::fromUtf8(cp1252_to_utf8(text)), format_);
  trim();
  c.movePosition(QTextCursor::End);
  setTextCursor(c);
  ensureCursorVisible();
}

void CallModePane::load_document(const QString& resourcePath) {
  QFile f(resourcePath);
  // A resource that cannot be opened leaves the current content as it is.
  if (!f.open(QIODevice::ReadOnly)) return;
  setHtml(QString::fromUtf8(f.readAll()));
  moveCursor(QTextCursor::Start);
}

void CallModePane::trim() {
  const int count = document()->characterCount();
  // Past 200000 characters, everything before the last 150000 is removed; for example, a count of
  // 200001 drops the first 50001.
  if (count <= kMaxCharacters) return;
  QTextCursor c(document());
  c.setPosition(0);
  c.setPosition(count - kKeptAfterTrim, QTextCursor::KeepAnchor);
  c.removeSelectedText();
}

}  // namespace quorvel
