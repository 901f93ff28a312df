#include "ui/receive_pane.h"

#include <QContextMenuEvent>
#include <QTextBlock>
#include <QTextCursor>

namespace quorvel {

ReceivePane::ReceivePane(QWidget* parent, const QColor& background, int limit) : QTextEdit(parent), limit_(limit) {
  // Pasted text is taken as plain text too.
  setAcceptRichText(false);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setLineWrapMode(QTextEdit::WidgetWidth);
  QPalette p = palette();
  p.setColor(QPalette::Base, background);
  p.setColor(QPalette::Text, Qt::black);
  setPalette(p);
  setAutoFillBackground(true);
  format_.setForeground(QColor(Qt::black));
  // Undo history of a pane that grows for weeks would only cost memory.
  setUndoRedoEnabled(false);
}

void ReceivePane::set_insertion_colour(const QColor& colour) {
  if (colour.isValid()) format_.setForeground(colour);
  QTextCursor c = textCursor();
  c.movePosition(QTextCursor::End);
  c.setCharFormat(format_);
  setTextCursor(c);
}

void ReceivePane::append_plain(const QColor& colour, const QString& text) {
  if (colour.isValid()) format_.setForeground(colour);
  QTextCursor c = textCursor();
  c.movePosition(QTextCursor::End);
  // Only ever plain text: a received "<b>" stays those three characters.
  c.insertText(text, format_);
  setTextCursor(c);
  trim();
  ensureCursorVisible();
}

void ReceivePane::set_plain(const QString& text) {
  setPlainText(text);
  trim();
  moveCursor(QTextCursor::End);
}

// Cuts whole lines from the start once the pane holds more than its limit
// and a slack of 1/16 of it, so that trimming is rare. A single line longer
// than the limit is cut inside the line.
void ReceivePane::trim() {
  QTextDocument* doc = document();
  const int count = doc->characterCount();
  if (count <= limit_ + limit_ / 16) return;
  const int excess = count - limit_;
  const QTextBlock block = doc->findBlock(excess);
  int cut = excess;
  if (block.isValid()) {
    const int next = block.position() + block.length();
    if (next < count && next - excess <= limit_ / 4) cut = next;
  }
  QTextCursor c(doc);
  c.setPosition(0);
  c.setPosition(cut, QTextCursor::KeepAnchor);
  c.removeSelectedText();
}

void ReceivePane::contextMenuEvent(QContextMenuEvent* event) {
  emit contextMenuWanted(event->globalPos());
  event->accept();
}

}  // namespace quorvel
