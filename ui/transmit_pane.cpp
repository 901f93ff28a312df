#include "ui/transmit_pane.h"

#include <QKeyEvent>
#include <QTextBlock>
#include <QTextCursor>

#include "modem/text_codec.h"
#include "common/commands.h"
#include "station/driver.h"

namespace quorvel {

namespace {

QString from_cp1252(std::string_view bytes) { return QString::fromStdString(cp1252_to_utf8(bytes)); }

// Runs `f` with the reports to the driver switched off.
template <typename F>
void quietly(bool& flag, F&& f) {
  const bool was = flag;
  flag = true;
  f();
  flag = was;
}

}  // namespace

TransmitPane::TransmitPane(QWidget* parent, StationDriver& driver) : QPlainTextEdit(parent), driver_(driver) {
  QPalette p = palette();
  p.setColor(QPalette::Base, QColor(255, 228, 225));
  p.setColor(QPalette::Text, QColor(0, 0, 160));
  setPalette(p);
  setAutoFillBackground(true);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Undo would change the text behind the queue's back in steps the station
  // never saw as one; the operator edits instead.
  setUndoRedoEnabled(false);
  connect(document(), &QTextDocument::contentsChanged, this, &TransmitPane::on_contents_changed);
  connect(this, &QPlainTextEdit::cursorPositionChanged, this, &TransmitPane::report_caret);
}

// The document's text with its line breaks as "\n" (no-break spaces kept).
QString TransmitPane::widget_text() const {
  QString t = document()->toRawText();
  for (QChar& c : t)
    if (c == QChar::ParagraphSeparator || c == QChar::LineSeparator) c = QLatin1Char('\n');
  return t;
}

std::string TransmitPane::queue_text() const { return utf8_to_cp1252(widget_text().toStdString()); }

// An operator edit: the one changed stretch between the text as last known
// and now goes to the driver.
void TransmitPane::on_contents_changed() {
  if (applying_) return;
  const QString now = widget_text();
  if (now == shadow_) return;
  const qsizetype oldLen = shadow_.size(), newLen = now.size();
  qsizetype prefix = 0;
  while (prefix < oldLen && prefix < newLen && shadow_[prefix] == now[prefix]) ++prefix;
  qsizetype suffix = 0;
  while (suffix < oldLen - prefix && suffix < newLen - prefix &&
         shadow_[oldLen - 1 - suffix] == now[newLen - 1 - suffix])
    ++suffix;
  const QString inserted = now.mid(prefix, newLen - prefix - suffix);
  const std::string bytes = utf8_to_cp1252(inserted.toStdString());
  const QString shown = from_cp1252(bytes);
  if (shown != inserted) {
    // Characters the queue cannot carry: the widget shows what was queued.
    quietly(applying_, [&] {
      QTextCursor c(document());
      c.setPosition(static_cast<int>(prefix));
      c.setPosition(static_cast<int>(prefix + inserted.size()), QTextCursor::KeepAnchor);
      c.insertText(shown);
      setTextCursor(c);
    });
  }
  shadow_ = widget_text();
  driver_.transmit_edit(static_cast<int>(prefix), static_cast<int>(oldLen - prefix - suffix), bytes);
}

void TransmitPane::report_caret() { driver_.set_transmit_caret(textCursor().position()); }

void TransmitPane::remove_first() {
  if (shadow_.isEmpty()) return;
  quietly(applying_, [&] {
    QTextCursor c(document());
    c.setPosition(0);
    c.setPosition(1, QTextCursor::KeepAnchor);
    c.removeSelectedText();
  });
  shadow_.remove(0, 1);
}

void TransmitPane::apply_edit(int position, int length, std::string_view text, bool caretToEnd) {
  const int size = static_cast<int>(shadow_.size());
  const int from = std::clamp(position, 0, size);
  const int to = std::clamp(from + std::max(length, 0), from, size);
  const QString insert = from_cp1252(text);
  quietly(applying_, [&] {
    QTextCursor c(document());
    c.setPosition(from);
    c.setPosition(to, QTextCursor::KeepAnchor);
    c.insertText(insert);
    if (caretToEnd) c.movePosition(QTextCursor::End);
    setTextCursor(c);
  });
  shadow_ = widget_text();
  ensureCursorVisible();
}

void TransmitPane::set_whole_text(std::string_view text) {
  quietly(applying_, [&] {
    setPlainText(from_cp1252(text));
    moveCursor(QTextCursor::End);
  });
  shadow_ = widget_text();
  ensureCursorVisible();
}

void TransmitPane::keyPressEvent(QKeyEvent* event) {
  const int key = event->key();
  if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape) {
    // Not typed: the button is pressed once this key has been handled.
    const int command = key == Qt::Key_Escape ? kCmdRx : kCmdTx;
    QMetaObject::invokeMethod(
        this, [this, command] { emit buttonPressed(command); }, Qt::QueuedConnection);
    setFocus();
    event->accept();
    return;
  }
  QPlainTextEdit::keyPressEvent(event);
}

}  // namespace quorvel
