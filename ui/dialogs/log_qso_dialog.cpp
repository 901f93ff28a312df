/*
 * Two dialogs filled from the driver and handed back to it: a QSO log form and the logging
 * settings. Each builds line edits named by an id string. Reads later look those names up again
 * with findChild, so the name given at creation must match the one used to read. OK passes the
 * collected values to the driver; a non-empty reply is shown in the red message line and the
 * dialog stays open, while an empty reply closes it. Unlike the shared frame, Esc rejects here.
 * open_one keeps at most one visible dialog of each kind and raises it on a repeated request.
 */
#include "ui/dialogs/log_qso_dialog.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

#include "logbook/logger_settings.h"

namespace quorvel::ui {

namespace {

// Both helpers convert UTF-8 directly; no Windows-1252 conversion happens in this file.
QString text(const std::string& utf8) { return QString::fromStdString(utf8); }
std::string utf8(const QLineEdit* field) { return field->text().toStdString(); }

QLabel* make_label(FrameDialog& dialog, const QString& caption, int x, int y, int w) {
  auto* label = new QLabel(caption, &dialog);
  label->setTextFormat(Qt::PlainText);
  // Shifted two units down so the label's text lines up with the field beside it.
  label->setGeometry(dialog.units().rect(x, y + 2, w, 10));
  return label;
}

// The message line: what could not be done, in plain text.
QLabel* make_message(FrameDialog& dialog, int y, int w) {
  auto* label = new QLabel(&dialog);
  label->setObjectName(QStringLiteral("message"));
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  label->setStyleSheet(QStringLiteral("color: #b00000"));
  label->setGeometry(dialog.units().rect(8, y, w, 18));
  return label;
}

// Returns whether Esc was handled, so the caller passes every other key on.
bool escape_cancels(QDialog& dialog, QKeyEvent* event) {
  if (event->key() != Qt::Key_Escape) return false;
  event->accept();
  dialog.reject();
  return true;
}

}  // namespace

// ---- Log QSO ----

LogQsoDialog::LogQsoDialog(StationDriver& driver, QWidget* parent)
    : FrameDialog(QStringLiteral("Log QSO"), 8, 250, 200, parent), driver_(driver) {
  // The form is read once here; later changes in the driver do not refresh the fields.
  const QsoForm f = driver.log_qso_form();
  // Two columns: a label and its field, and a second pair from x = 130.
  QLineEdit* call = add_field("call", QStringLiteral("Call"), f.call, 8, 8, 56, 70, 20);
  add_field("timeOn", QStringLiteral("Time on (UTC)"), f.timeOn, 8, 24, 56, 80, 19);
  add_field("timeOff", QStringLiteral("Time off (UTC)"), f.timeOff, 8, 40, 56, 80, 19);
  QLineEdit* frequency = add_field("frequency", QStringLiteral("Frequency (MHz)"), f.frequency, 8, 56, 56, 50, 16);
  band_ = new QLabel(this);
  band_->setObjectName(QStringLiteral("band"));
  band_->setTextFormat(Qt::PlainText);
  band_->setGeometry(units().rect(120, 58, 40, 10));
  // The band label is recomputed by the driver on each edit of the frequency; the first call fills
  // it before any edit.
  const auto showBand = [this](const QString& value) {
    band_->setText(text(driver_.band_of(value.toStdString())));
  };
  showBand(frequency->text());
  connect(frequency, &QLineEdit::textChanged, this, showBand);
  add_field("mode", QStringLiteral("Mode"), f.mode, 8, 72, 56, 50, 20);
  add_field("submode", QStringLiteral("Submode"), f.submode, 130, 72, 40, 64, 20);
  add_field("rstSent", QStringLiteral("RST sent"), f.rstSent, 8, 88, 56, 30, 10);
  add_field("rstReceived", QStringLiteral("RST received"), f.rstReceived, 130, 88, 40, 30, 10);
  add_field("name", QStringLiteral("Name"), f.name, 8, 104, 56, 170, 200);
  add_field("qth", QStringLiteral("QTH"), f.qth, 8, 120, 56, 170, 200);
  add_field("grid", QStringLiteral("Locator"), f.grid, 8, 136, 56, 40, 8);
  add_field("comment", QStringLiteral("Comment"), f.comment, 8, 152, 56, 170, 400);
  message_ = make_message(*this, 166, 234);

  QPushButton* cancel = make_button(QStringLiteral("Cancel"), 332, 130, 182, 50, 14);
  QPushButton* okButton = make_button(QStringLiteral("OK"), 1, 190, 182, 50, 14);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(okButton, &QPushButton::clicked, this, [this] { ok(); });
  // With no call known the operator starts there; else at the name.
  (f.call.empty() ? call : field("name"))->setFocus();
}

// The field starts right after its label, at x + labelWidth: the submode field at 130 + 40 = 170
// units.
QLineEdit* LogQsoDialog::add_field(const char* name, const QString& label, const std::string& value, int x, int y,
                                   int labelWidth, int fieldWidth, int maxLength) {
  make_label(*this, label, x, y, labelWidth);
  auto* edit = new QLineEdit(this);
  edit->setObjectName(QString::fromLatin1(name));
  edit->setGeometry(units().rect(x + labelWidth, y, fieldWidth, 12));
  edit->setMaxLength(maxLength);
  edit->setText(text(value));
  // The caret goes back to the start so a long value shows its beginning.
  edit->setCursorPosition(0);
  return edit;
}

// findChild searches recursively and returns null when no child has that name.
QLineEdit* LogQsoDialog::field(const char* name) const { return findChild<QLineEdit*>(QString::fromLatin1(name)); }

QString LogQsoDialog::message() const { return message_->text(); }

QString LogQsoDialog::band() const { return band_->text(); }

QsoForm LogQsoDialog::form() const {
  QsoForm f;
  f.call = utf8(field("call"));
  f.timeOn = utf8(field("timeOn"));
  f.timeOff = utf8(field("timeOff"));
  f.frequency = utf8(field("frequency"));
  f.mode = utf8(field("mode"));
  f.submode = utf8(field("submode"));
  f.rstSent = utf8(field("rstSent"));
  f.rstReceived = utf8(field("rstReceived"));
  f.name = utf8(field("name"));
  f.qth = utf8(field("qth"));
  f.grid = utf8(field("grid"));
  f.comment = utf8(field("comment"));
  return f;
}

void LogQsoDialog::ok() {
  // An empty string from the driver means the entry was logged.
  const std::string problem = driver_.log_qso(form());
  if (!problem.empty()) {
    message_->setText(text(problem));
    return;
  }
  accept();
}

void LogQsoDialog::keyPressEvent(QKeyEvent* event) {
  if (!escape_cancels(*this, event)) FrameDialog::keyPressEvent(event);
}

// ---- Logging settings ----

LoggingSettingsDialog::LoggingSettingsDialog(StationDriver& driver, QWidget* parent)
    : FrameDialog(QStringLiteral("Logging settings"), 8, 220, 150, parent), driver_(driver) {
  const LoggerSettings s = driver.logger_settings();
  const auto add = [this](const char* name, const QString& label, const std::string& value, int y, int width,
                          int maxLength) {
    make_label(*this, label, 8, y, 70);
    auto* edit = new QLineEdit(this);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setGeometry(units().rect(80, y, width, 12));
    edit->setMaxLength(maxLength);
    edit->setText(text(value));
    return edit;
  };
  // The mode field is kept so that it can take the focus at the end.
  QLineEdit* mode = add("mode", QStringLiteral("ADIF mode"), s.adifMode, 8, 60, 20);
  add("submode", QStringLiteral("ADIF submode"), s.adifSubmode, 24, 60, 20);
  udpOn_ = new QCheckBox(QStringLiteral("Logger UDP: send to loggers on the network"), this);
  udpOn_->setObjectName(QStringLiteral("udpOn"));
  udpOn_->setGeometry(units().rect(8, 44, 200, 12));
  udpOn_->setChecked(s.udpOn);
  add("host", QStringLiteral("Host or group"), s.udpHost, 60, 120, static_cast<int>(kLoggerHostMax));
  // The port is edited as text of at most five characters.
  add("port", QStringLiteral("Port"), std::to_string(s.udpPort), 76, 40, 5);
  add("id", QStringLiteral("Id"), s.udpId, 92, 120, static_cast<int>(kLoggerIdMax));
  message_ = make_message(*this, 108, 204);

  QPushButton* cancel = make_button(QStringLiteral("Cancel"), 332, 100, 130, 50, 14);
  QPushButton* okButton = make_button(QStringLiteral("OK"), 1, 160, 130, 50, 14);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(okButton, &QPushButton::clicked, this, [this] { ok(); });
  mode->setFocus();
}

QLineEdit* LoggingSettingsDialog::field(const char* name) const {
  return findChild<QLineEdit*>(QString::fromLatin1(name));
}

QString LoggingSettingsDialog::message() const { return message_->text(); }

void LoggingSettingsDialog::ok() {
  // Starts from the current settings, so any field this dialog does not show keeps its value.
  LoggerSettings s = driver_.logger_settings();
  s.adifMode = utf8(field("mode"));
  s.adifSubmode = utf8(field("submode"));
  s.udpOn = udpOn_->isChecked();
  // Only the host and the port are trimmed; the other fields pass on as typed.
  s.udpHost = field("host")->text().trimmed().toStdString();
  bool number = false;
  const int port = field("port")->text().trimmed().toInt(&number);
  // Text that is not a number, including an empty field, becomes port 0; " 2237 " becomes 2237
  // after trimming.
  s.udpPort = number ? port : 0;
  s.udpId = utf8(field("id"));
  const std::string problem = driver_.set_logger_settings(s);
  if (!problem.empty()) {
    message_->setText(text(problem));
    return;
  }
  accept();
}

void LoggingSettingsDialog::keyPressEvent(QKeyEvent* event) {
  if (!escape_cancels(*this, event)) FrameDialog::keyPressEvent(event);
}

// ---- opening ----

namespace {

template <typename Dialog>
Dialog* open_one(QPointer<Dialog>& slot, StationDriver& driver, QWidget* parent) {
  // A QPointer becomes null once its dialog is deleted. The existing dialog is reused only when it
  // still exists, belongs to the same driver and is visible; otherwise a new one is made.
  if (slot && &slot->driver() == &driver && slot->isVisible()) {
    slot->raise();
    slot->activateWindow();
    return slot;
  }
  auto* dialog = new Dialog(driver, parent);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setModal(false);
  // The slot now tracks the new dialog and clears itself when WA_DeleteOnClose deletes it.
  slot = dialog;
  dialog->show();
  dialog->raise();
  dialog->activateWindow();
  return dialog;
}

}  // namespace

LogQsoDialog* open_log_qso_dialog(StationDriver& driver, QWidget* parent) {
  // One static slot per dialog kind, shared by every call of this function.
  static QPointer<LogQsoDialog> open;
  return open_one(open, driver, parent);
}

LoggingSettingsDialog* open_logging_settings_dialog(StationDriver& driver, QWidget* parent) {
  static QPointer<LoggingSettingsDialog> open;
  return open_one(open, driver, parent);
}

}  // namespace quorvel::ui
