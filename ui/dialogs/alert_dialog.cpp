/*
 * An ALERT dialog shows received text read-only and centred, with an OK button. Every close,
 * whether by OK or any other route, emits finished, which tells the driver the alert id is closed.
 * show_alert_dialog converts the Windows-1252 text and opens the dialog non-modal. The dialog
 * deletes itself on close.
 */
#include "ui/dialogs/alert_dialog.h"

#include <QPushButton>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextEdit>

#include "modem/text_codec.h"

namespace quorvel::ui {

AlertDialog::AlertDialog(StationDriver& driver, int alertId, const QString& text, std::function<void()> onOk,
                         QWidget* parent)
    : FrameDialog(QStringLiteral("ALERT"), 12, 300, 120, parent),
      driver_(driver),
      alertId_(alertId),
      onOk_(std::move(onOk)) {
  auto* field = new QTextEdit;
  field->setAcceptRichText(false);
  field->setReadOnly(true);
  field->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  field->setPlainText(text);  // received text: never interpreted as markup
  // Selecting the whole document and merging the alignment applies centring to every block, so
  // each line of a multi-line alert is centred.
  QTextCursor all(field->document());
  all.select(QTextCursor::Document);
  QTextBlockFormat centred;
  centred.setAlignment(Qt::AlignHCenter);
  all.mergeBlockFormat(centred);
  place(field, 330, 8, 36, 280, 28);
  field->setFocus();

  QPushButton* button = make_button(QStringLiteral("OK"), 1, 108, 100, 88, 14);
  connect(button, &QPushButton::clicked, this, [this] { ok(); });
  // finished fires on accept and reject alike, so the driver hears of every close exactly once per
  // dialog.
  connect(this, &QDialog::finished, this, [this] { driver_.alert_closed(alertId_); });
}

void AlertDialog::ok() {
  // A local copy keeps the callback callable independently of the dialog's members once accept()
  // has closed it.
  const std::function<void()> onOk = onOk_;
  accept();
  if (onOk) onOk();  // once the dialog no longer holds the focus
}

AlertDialog* show_alert_dialog(StationDriver& driver, int alertId, std::string_view text,
                               std::function<void()> focusTransmitPane, QWidget* parent) {
  auto* dialog = new AlertDialog(driver, alertId, QString::fromStdString(cp1252_to_utf8(text)),
                                 std::move(focusTransmitPane), parent);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setModal(false);
  dialog->show();
  dialog->raise();
  return dialog;
}

}  // namespace quorvel::ui
