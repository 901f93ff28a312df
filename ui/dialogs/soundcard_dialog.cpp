/*
 * Builds the SELECT SOUNDCARD dialog from the device lists and selections the driver gives, then
 * on OK passes both boxes' selections back to the driver and keeps whether the streams opened.
 * run_soundcard_dialog turns the way the dialog closed into a SoundcardResult. The driver's open
 * call happens in the constructor, before ok() can call its counterpart.
 */
#include "ui/dialogs/soundcard_dialog.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>

#include "ui/dialogs/ptt_cat_dialog.h"

namespace quorvel::ui {

namespace {

QComboBox* make_box(const std::vector<std::string>& devices, int selection) {
  auto* box = new QComboBox;
  // Editable so the operator can type a name, but NoInsert keeps typed text out of the list.
  box->setEditable(true);
  box->setInsertPolicy(QComboBox::NoInsert);
  box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  // The sound systems name their devices in UTF-8.
  for (const std::string& d : devices) box->addItem(QString::fromStdString(d));
  box->setCurrentIndex(selection);
  // A negative selection means no device is chosen, so the edit field is emptied as well.
  if (selection < 0) box->setEditText(QString());
  return box;
}

}  // namespace

SoundcardDialog::SoundcardDialog(StationDriver& driver, QWidget* parent)
    : FrameDialog(QStringLiteral("SELECT SOUNDCARD"), 8, 274, 60, parent), driver_(driver) {
  const SoundcardChoice choice = driver.soundcard_dialog_open();
  input_ = make_box(choice.inputs, choice.inputSelection);
  place(input_, 4011, 8, 6, 200, 13);
  auto* inputLabel = new QLabel(QStringLiteral("Input"), this);
  inputLabel->setGeometry(units().rect(214, 8, 50, 10));
  output_ = make_box(choice.outputs, choice.outputSelection);
  place(output_, 4012, 8, 23, 200, 13);
  auto* outputLabel = new QLabel(QStringLiteral("Output"), this);
  outputLabel->setGeometry(units().rect(214, 25, 50, 10));

  QPushButton* cancel = make_button(QStringLiteral("Cancel"), 332, 168, 42, 45, 14);
  QPushButton* okButton = make_button(QStringLiteral("OK"), 1, 220, 42, 45, 14);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(okButton, &QPushButton::clicked, this, [this] { ok(); });
  input_->setFocus();
}

void SoundcardDialog::ok() {
  opened_ = driver_.soundcard_dialog_ok(combo_selection(*input_), combo_selection(*output_));
  accept();
}

SoundcardResult run_soundcard_dialog(StationDriver& driver, QWidget* parent) {
  SoundcardDialog dialog(driver, parent);
  // Cancel and the close box both reject, so any result other than Accepted counts as Cancelled;
  // only ok() accepts, after setting opened_.
  if (dialog.exec() != QDialog::Accepted) return SoundcardResult::Cancelled;
  return dialog.opened() ? SoundcardResult::Opened : SoundcardResult::Failed;
}

}  // namespace quorvel::ui
