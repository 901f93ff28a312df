/*
 * Builds the dialog that edits one of three station texts, picked by a ProfileText value that
 * indexes a table of caption, prompt and control id. The constructor reads the driver's text,
 * converts it from cp1252 to UTF-8 and shows it in a one-line field for the callsign or a wrapping
 * multi-line field for the other two. OK converts the text back to cp1252, hands it to
 * profile_dialog_ok and then accepts. open_profile_dialog keeps one guarded pointer per kind, so a
 * visible dialog for the same driver is raised rather than opened twice.
 */
#include "ui/dialogs/profile_dialog.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <array>

#include "modem/text_codec.h"

namespace quorvel::ui {

namespace {

struct Kind {
  const char* caption;
  const char* label;
  int fieldId;
};

// The enum's numeric value is the row index, so the enum must run Callsign, QTC message, QTH in
// that order and hold only 0 to 2.
const Kind& kind(ProfileText which) {
  static const std::array<Kind, 3> kinds{{
      {"Callsign", "Enter callsign", 4050},
      {"QTC message", "Enter message", 4051},
      {"QTH, location", "Enter location", 4052},
  }};
  return kinds[static_cast<std::size_t>(which)];
}

}  // namespace

ProfileDialog::ProfileDialog(StationDriver& driver, ProfileText which, QWidget* parent)
    : FrameDialog(QString::fromLatin1(kind(which).caption), 8, 200, 60, parent), driver_(driver), which_(which) {
  const Kind& k = kind(which);
  auto* label = new QLabel(QString::fromLatin1(k.label));
  label->setTextFormat(Qt::PlainText);
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  place(label, -1, 10, 5, 130, 15);
  label->setObjectName(QString());

  const QString text = QString::fromStdString(cp1252_to_utf8(driver.profile_text(which)));
  if (which == ProfileText::Callsign) {
    line_ = new QLineEdit;
    line_->setFrame(false);
    place(line_, k.fieldId, 10, 25, 100, 11);
    line_->setText(text);
    line_->setFocus();
  } else {
    lines_ = new QPlainTextEdit;
    lines_->setFrameShape(QFrame::NoFrame);
    lines_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    lines_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    lines_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    lines_->setTabChangesFocus(true);
    place(lines_, k.fieldId, 12, 16, 120, 32);
    lines_->setPlainText(text);
    lines_->moveCursor(QTextCursor::End);
    enter_as_ok(lines_);
    lines_->setFocus();
  }
  QPushButton* cancel = make_button(QStringLiteral("Cancel"), 332, 150, 18, 40, 14);
  QPushButton* okButton = make_button(QStringLiteral("OK"), 1, 150, 34, 40, 14);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(okButton, &QPushButton::clicked, this, [this] { ok(); });
  // Only the callsign dialog reports its closing to the driver, and it does so on every close,
  // accepted or rejected.
  if (which == ProfileText::Callsign)
    connect(this, &QDialog::finished, this, [this] { driver_.callsign_dialog_closed(); });
}

QString ProfileDialog::field_text() const {
  if (line_) return line_->text();
  QString text = lines_->toPlainText();
  // Line and paragraph separators a paste may bring are line breaks too.
  text.replace(QChar(0x2028), QLatin1Char('\n')).replace(QChar(0x2029), QLatin1Char('\n'));
  return text;
}

// The text reaches the driver before accept() closes the dialog; Cancel goes straight to reject()
// and never calls the driver.
void ProfileDialog::ok() {
  driver_.profile_dialog_ok(which_, utf8_to_cp1252(field_text().toStdString()));
  accept();
}

ProfileDialog* open_profile_dialog(StationDriver& driver, ProfileText which, QWidget* parent) {
  // One slot per kind, shared by all calls. A QPointer turns null once its dialog is deleted on
  // close, so the next call opens a fresh dialog.
  static std::array<QPointer<ProfileDialog>, 3> open;
  QPointer<ProfileDialog>& slot = open[static_cast<std::size_t>(which)];
  // A dialog open for another driver, or one that is hidden, is not raised: a new dialog takes its
  // slot.
  if (slot && &slot->driver() == &driver && slot->isVisible()) {
    slot->raise();
    slot->activateWindow();
    return slot;
  }
  auto* dialog = new ProfileDialog(driver, which, parent);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setModal(false);
  slot = dialog;
  dialog->show();
  dialog->raise();
  dialog->activateWindow();
  return dialog;
}

}  // namespace quorvel::ui
