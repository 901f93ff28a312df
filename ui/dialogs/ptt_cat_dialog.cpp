#include "ui/dialogs/ptt_cat_dialog.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "modem/text_codec.h"
#include "transmitter/rig_control.h"

namespace quorvel::ui {

namespace {

QString from_station(const std::string& text) { return QString::fromStdString(cp1252_to_utf8(text)); }

// An edit field above an unsorted list: a list position is a port number or
// a rig position.
QComboBox* make_box(const std::vector<std::string>& entries, int selection) {
  auto* box = new QComboBox;
  box->setEditable(true);
  box->setInsertPolicy(QComboBox::NoInsert);
  box->setMaxVisibleItems(12);
  for (const std::string& e : entries) box->addItem(from_station(e));
  box->setCurrentIndex(selection);
  if (selection < 0) box->setEditText(QString());
  return box;
}

}  // namespace

int combo_selection(const QComboBox& box) {
  const int current = box.currentIndex();
  if (current >= 0 && box.itemText(current) == box.currentText()) return current;
  return box.findText(box.currentText(), Qt::MatchFixedString);
}

PttCatDialog::PttCatDialog(StationDriver& driver, QWidget* parent)
    : FrameDialog(QStringLiteral("PTT/CAT settings"), 8, 200, 150, parent), driver_(driver) {
  const PttCatDialogState state = driver.ptt_cat_dialog_open();

  ports_ = make_box(state.ports, state.portSelection);
  place(ports_, 4004, 10, 10, 70, 13);
  auto* portLabel = new QLabel(QStringLiteral("Comport"), this);
  portLabel->setGeometry(units().rect(10, 25, 70, 10));
  rigs_ = make_box(state.rigs, state.rigSelection);
  place(rigs_, 4005, 90, 10, 100, 13);
  auto* rigLabel = new QLabel(QStringLiteral("Rig address (ICOM radios)"), this);
  rigLabel->setGeometry(units().rect(90, 25, 100, 10));

  methods_ = new QButtonGroup(this);
  struct Choice {
    PttMethod method;
    int id;
    const char* text;
  };
  const Choice choices[] = {{PttMethod::Ptt, 4007, "Use PTT"},
                            {PttMethod::Cat, 4006, "Use CAT"},
                            {PttMethod::CatFromFile, 4008, "Use CAT commands from file"}};
  int y = 50;
  for (const Choice& c : choices) {
    auto* button = new QRadioButton(QString::fromLatin1(c.text));
    place(button, c.id, 10, y, 150, 12);
    methods_->addButton(button, static_cast<int>(c.method));
    button->setChecked(state.method == c.method);
    y += 16;
  }
  connect(methods_, &QButtonGroup::idClicked, this,
          [this](int method) { driver_.ptt_cat_choose(static_cast<PttMethod>(method)); });

  QPushButton* cancel = make_button(QStringLiteral("Cancel"), 332, 40, 124, 50, 14);
  QPushButton* apply = make_button(QStringLiteral("Apply"), 1, 110, 124, 50, 14);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(apply, &QPushButton::clicked, this, [this] { ok(); });
  connect(this, &QDialog::finished, this, [this] { driver_.ptt_cat_dialog_closed(); });
  ports_->setFocus();
}

void PttCatDialog::ok() {
  const int port = combo_selection(*ports_);
  // The selected entry's text ("COM3"); with none selected, what the
  // operator typed into the edit field.
  const QString name = port >= 0 ? ports_->itemText(port) : ports_->currentText().trimmed();
  if (driver_.ptt_cat_apply(port, utf8_to_cp1252(name.toStdString()), combo_selection(*rigs_))) accept();
}

void run_ptt_cat_dialog(StationDriver& driver, QWidget* parent) {
  PttCatDialog dialog(driver, parent);
  dialog.exec();
}

}  // namespace quorvel::ui
