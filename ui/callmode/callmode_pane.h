// A pane of the CallMode tabs (Monitor, RX File, Syntax, Rules): a rich-text
// pane the station writes plain text into, each insertion in its own colour.
// Received text never becomes markup: it goes in through
// QTextCursor::insertText. The pane keeps at most kMaxCharacters; beyond
// that the oldest text is dropped so that a long session stays fast.
#pragma once

#include <QColor>
#include <QFont>
#include <QTextCharFormat>
#include <QTextEdit>
#include <string_view>

#include "common/ui_types.h"

namespace quorvel {

// The face of the CallMode panes (bold) and of the HeardList (normal):
// Calibri, or the metric-compatible Carlito, with a cell 16 pixels high and
// characters 6 pixels wide on average.
QFont callmode_font(bool bold);

class CallModePane : public QTextEdit {
  Q_OBJECT

 public:
  static constexpr int kMaxCharacters = 200000;
  static constexpr int kKeptAfterTrim = 150000;

  CallModePane(QColor background, QWidget* parent);

  // The text (Windows-1252) at the end, in `colour` (kKeepColour: the
  // current insertion colour); the caret follows it unless the operator
  // holds a selection in the pane.
  void append_text(Rgb colour, std::string_view text);
  // The insertion colour for what follows.
  void set_insertion_colour(Rgb colour);
  // Replaces the whole text (Windows-1252), as plain text.
  void replace_text(std::string_view text);
  // Our own formatted documents (the Syntax and Rules texts), never
  // received text.
  void load_document(const QString& resourcePath);

 private:
  void trim();
  QTextCharFormat format_;
};

}  // namespace quorvel
