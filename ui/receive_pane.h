// ReceivePane: the rich-text pane the received text, the echo of what is
// sent and the time stamps go into. Text only ever goes in as plain text:
// whatever arrives from the air is shown character by character, markup
// included, never interpreted. Each insertion carries its own colour.
//
// The pane keeps the newest text only (about 2 MB by default): when it grows
// past its bound, whole lines are cut from its start, so a week on the air
// keeps memory flat and the pane responsive.
//
// Window thread only.
#pragma once

#include <QColor>
#include <QTextCharFormat>
#include <QTextEdit>

namespace quorvel {

class ReceivePane : public QTextEdit {
  Q_OBJECT
 public:
  static constexpr int kDefaultLimit = 2 * 1024 * 1024;  // characters kept

  ReceivePane(QWidget* parent, const QColor& background, int limit = kDefaultLimit);

  // Caret to the end, the insertion colour set (unless `colour` is invalid:
  // the colour stays), the text inserted there, the caret scrolled into view.
  void append_plain(const QColor& colour, const QString& text);
  // The insertion colour at the end, without text.
  void set_insertion_colour(const QColor& colour);
  // Replaces the whole text (plain).
  void set_plain(const QString& text);

  int limit() const { return limit_; }

 signals:
  // A right click on the pane: the window opens its "RX screen edit" menu.
  void contextMenuWanted(const QPoint& globalPos);

 protected:
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  void trim();

  QTextCharFormat format_;
  int limit_;
};

}  // namespace quorvel
