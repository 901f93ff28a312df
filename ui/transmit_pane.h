// TransmitPane: the plain text field the operator types into. Its text
// mirrors the station's transmit queue: the operator's edits go to the
// driver with the widget's own positions as they happen; the station's
// requests (the tone generator took the first character, a reply or a QTC
// inserted, the text replaced) are applied here without being reported back.
// The widget only ever holds characters that Windows-1252 can carry, so that
// its positions and the queue's agree: anything else typed or pasted becomes
// "?" in the widget as in the queue.
//
// Enter and Esc are not typed: they ask the window to press the TxButton or
// the RxButton (after the key has been handled), and the focus stays here.
//
// Window thread only.
#pragma once

#include <QPlainTextEdit>
#include <string_view>

namespace quorvel {

class StationDriver;

class TransmitPane : public QPlainTextEdit {
  Q_OBJECT
 public:
  TransmitPane(QWidget* parent, StationDriver& driver);

  // ---- the station's requests (Windows-1252 texts) ----
  void remove_first();
  void apply_edit(int position, int length, std::string_view text, bool caretToEnd);
  void set_whole_text(std::string_view text);

  // The text as the queue holds it (Windows-1252).
  std::string queue_text() const;

 signals:
  // Enter (kCmdTx) or Esc (kCmdRx): the window presses that button.
  void buttonPressed(int command);

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void on_contents_changed();
  void report_caret();
  QString widget_text() const;

  StationDriver& driver_;
  QString shadow_;         // the text as last reported or applied
  bool applying_ = false;  // a station request is being applied
};

}  // namespace quorvel
