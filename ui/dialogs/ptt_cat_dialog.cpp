/*
 * Builds the modal PTT/CAT dialog from a state snapshot the driver supplies: port and rig boxes,
 * three keying-method radio buttons, and a set of Hamlib widgets that show only while the rig box
 * selects its last entry. Keying-method clicks reach the driver at once. Apply either sends the
 * port and rig selection to ptt_cat_apply or, with the Hamlib fields shown, checks them through
 * hamlib_fields and calls ptt_cat_apply_hamlib, showing the driver's error when that fails.
 * show_hamlib, follow_route and follow_ptt_type keep visibility, enabled state, button positions
 * and dialog size in step with the current choices, acting on the widget lists that build_hamlib
 * fills. combo_selection maps a box's edit text back to a list position.
 */
#include "ui/dialogs/ptt_cat_dialog.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QCompleter>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <algorithm>

#include "modem/text_codec.h"
#include "station/rig_control.h"

namespace quorvel::ui {

namespace {

// Station texts are cp1252 and are converted before they become a QString. The utf8 helper below
// takes text that is already UTF-8, such as Hamlib names and device paths.
QString from_station(const std::string& text) { return QString::fromStdString(cp1252_to_utf8(text)); }

// An edit field above an unsorted list: a list position is a port number or
// a rig position.
QComboBox* make_box(const std::vector<std::string>& entries, int selection) {
  auto* box = new QComboBox;
  box->setEditable(true);
  // Typed text is never added to the list, so list positions keep matching port or rig numbers.
  box->setInsertPolicy(QComboBox::NoInsert);
  box->setMaxVisibleItems(12);
  for (const std::string& e : entries) box->addItem(from_station(e));
  box->setCurrentIndex(selection);
  // With no selection, the edit field is blanked explicitly, so it shows no entry's text.
  if (selection < 0) box->setEditText(QString());
  return box;
}

// The height of the dialog, in dialog units, with the Hamlib fields.
constexpr int kHamlibHeight = 246;
// The height without the Hamlib fields. show_hamlib uses both heights, placing the buttons 22 or
// 26 units above the bottom.
constexpr int kPlainHeight = 150;

QString utf8(const std::string& text) { return QString::fromStdString(text); }

QLabel* make_label(QWidget* dialog, const QString& text, const QRect& where) {
  auto* label = new QLabel(text, dialog);
  label->setTextFormat(Qt::PlainText);
  label->setGeometry(where);
  return label;
}

// An editable box of device names: any other name may be typed.
QComboBox* make_device_box(const std::vector<std::string>& names, const std::string& current) {
  auto* box = new QComboBox;
  box->setEditable(true);
  box->setInsertPolicy(QComboBox::NoInsert);
  box->setMaxVisibleItems(12);
  for (const std::string& n : names) box->addItem(utf8(n));
  box->setEditText(utf8(current));
  // The /dev/serial/by-id names are long: the list opens as wide as they are.
  box->view()->setMinimumWidth(box->view()->sizeHintForColumn(0) + 8);
  return box;
}

// The one number in the text ("3073"), or of its last brackets ("Icom
// IC-7300 (3073)"); -1 when neither.
int number_in(const QString& text) {
  // Up to nine digits, so the captured number always fits an int. "3073" and "Icom IC-7300 (3073)"
  // both give 3073; "IC-7300" gives -1.
  static const QRegularExpression plain(QStringLiteral("^\\s*(\\d{1,9})\\s*$"));
  static const QRegularExpression bracketed(QStringLiteral("\\((\\d{1,9})\\)\\s*$"));
  QRegularExpressionMatch m = plain.match(text);
  if (!m.hasMatch()) m = bracketed.match(text);
  return m.hasMatch() ? m.captured(1).toInt() : -1;
}

}  // namespace

// The current index counts only when its item's text is exactly what the edit field shows.
// Otherwise MatchFixedString searches the whole text without regard to case, so "com3" finds
// "COM3"; text that matches nothing gives -1.
int combo_selection(const QComboBox& box) {
  const int current = box.currentIndex();
  if (current >= 0 && box.itemText(current) == box.currentText()) return current;
  return box.findText(box.currentText(), Qt::MatchFixedString);
}

PttCatDialog::PttCatDialog(StationDriver& driver, QWidget* parent)
    : FrameDialog(QStringLiteral("PTT/CAT settings"), 8, 200, 150, parent), driver_(driver) {
  // Opening asks the driver for this snapshot; the finished connection below tells the driver when
  // the dialog has closed, whichever way.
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
    // The button id is the PttMethod value, so idClicked's int converts straight back to the
    // method in the lambda below.
    methods_->addButton(button, static_cast<int>(c.method));
    button->setChecked(state.method == c.method);
    y += 16;
  }
  connect(methods_, &QButtonGroup::idClicked, this,
          [this](int method) { driver_.ptt_cat_choose(static_cast<PttMethod>(method)); });

  build_hamlib(state.hamlib);

  cancel_ = make_button(QStringLiteral("Cancel"), 332, 40, 124, 50, 14);
  apply_ = make_button(QStringLiteral("Apply"), 1, 110, 124, 50, 14);
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
  connect(apply_, &QPushButton::clicked, this, [this] { ok(); });
  connect(this, &QDialog::finished, this, [this] { driver_.ptt_cat_dialog_closed(); });
  // The Hamlib entry is taken to be the rig list's last position.
  const int hamlibEntry = static_cast<int>(state.rigs.size()) - 1;
  const auto followRig = [this, hamlibEntry] { show_hamlib(combo_selection(*rigs_) == hamlibEntry); };
  connect(rigs_, &QComboBox::currentIndexChanged, this, [this, followRig] {
    followRig();
    rigs_->lineEdit()->setCursorPosition(0);  // an entry longer than the box shows its beginning
  });
  // Typing the Hamlib entry's text into the rig box also shows the fields, not only picking it
  // from the list.
  connect(rigs_, &QComboBox::editTextChanged, this, followRig);
  ports_->setFocus();
  // Run once so that the first size and button positions match the saved rig.
  followRig();
}

// put reparents each widget to the dialog and records it in hamlibWidgets_, so show_hamlib can
// show or hide them all together; label records its labels the same way. Labels sit two units
// lower than the y given, to line up with the fields.
void PttCatDialog::build_hamlib(const HamlibDialogState& state) {
  const HamlibSettings& h = state.settings;
  serialPorts_ = state.serialPorts;
  hidDevices_ = state.hidDevices;
  const DialogUnits& u = units();
  const auto put = [this](QWidget* w, const char* name, const QRect& where) {
    w->setParent(this);
    w->setObjectName(QString::fromLatin1(name));
    w->setGeometry(where);
    hamlibWidgets_.push_back(w);
    return w;
  };
  const auto label = [this, &u](const QString& text, int x, int y, int w) {
    QLabel* l = make_label(this, text, u.rect(x, y + 2, w, 10));
    hamlibWidgets_.push_back(l);
    return l;
  };

  auto* routes = new QButtonGroup(this);
  direct_ = new QRadioButton(QStringLiteral("Radio on this computer"));
  rigctld_ = new QRadioButton(QStringLiteral("A running rigctld"));
  put(direct_, "hamlibDirect", u.rect(10, 100, 90, 12));
  put(rigctld_, "hamlibRigctld", u.rect(104, 100, 86, 12));
  routes->addButton(direct_);
  routes->addButton(rigctld_);
  (h.route == HamlibRoute::Rigctld ? rigctld_ : direct_)->setChecked(true);

  // The model: Hamlib's list by maker and name; typing narrows it to the
  // entries that contain the text anywhere (maker, name or number).
  directWidgets_.push_back(label(QStringLiteral("Model"), 10, 114, 32));
  model_ = new QComboBox;
  model_->setEditable(true);
  model_->setInsertPolicy(QComboBox::NoInsert);
  model_->setMaxVisibleItems(16);
  std::vector<RigModel> models = state.models;
  // The sort is by maker, then model, ignoring case. It is stable, so equal entries keep the order
  // Hamlib gave.
  std::stable_sort(models.begin(), models.end(), [](const RigModel& a, const RigModel& b) {
    const int maker = QString::compare(utf8(a.maker), utf8(b.maker), Qt::CaseInsensitive);
    if (maker != 0) return maker < 0;
    return QString::compare(utf8(a.model), utf8(b.model), Qt::CaseInsensitive) < 0;
  });
  // Each item reads "maker model (number)" and carries the model number as data. hamlib_fields
  // reads the data back, and number_in can parse the bracketed number from typed text.
  for (const RigModel& m : models)
    model_->addItem(QStringLiteral("%1 %2 (%3)").arg(utf8(m.maker), utf8(m.model)).arg(m.number), m.number);
  // The completer shares the box's item model and matches the typed text anywhere in an entry.
  auto* completer = new QCompleter(model_->model(), model_);
  completer->setFilterMode(Qt::MatchContains);
  completer->setCaseSensitivity(Qt::CaseInsensitive);
  completer->setCompletionMode(QCompleter::PopupCompletion);
  completer->setMaxVisibleItems(12);
  model_->setCompleter(completer);
  const int modelAt = model_->findData(h.model);
  model_->setCurrentIndex(modelAt);
  // A saved model number that is not in the list is shown as the number itself, so number_in can
  // still resolve it on Apply.
  if (modelAt < 0) model_->setEditText(QString::number(h.model));
  model_->lineEdit()->setPlaceholderText(QStringLiteral("maker, name or number"));
  directWidgets_.push_back(put(model_, "hamlibModel", u.rect(44, 114, 146, 13)));

  directWidgets_.push_back(label(QStringLiteral("Port"), 10, 130, 32));
  device_ = make_device_box(serialPorts_, h.device);
  device_->lineEdit()->setPlaceholderText(QStringLiteral("the model's own"));
  directWidgets_.push_back(put(device_, "hamlibDevice", u.rect(44, 130, 146, 13)));

  directWidgets_.push_back(label(QStringLiteral("Speed"), 10, 146, 32));
  speed_ = new QComboBox;
  speed_->setEditable(true);
  speed_->setInsertPolicy(QComboBox::NoInsert);
  for (const char* rate : {"0", "1200", "2400", "4800", "9600", "19200", "38400", "57600", "115200"})
    speed_->addItem(QString::fromLatin1(rate));
  // Only up to seven digits, empty included, can be typed; hamlib_fields reads empty as 0.
  speed_->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,7}")), speed_));
  speed_->setEditText(QString::number(h.speed));
  speed_->setToolTip(QStringLiteral("Baud; 0: the model's own speed"));
  directWidgets_.push_back(put(speed_, "hamlibSpeed", u.rect(44, 146, 50, 13)));

  directWidgets_.push_back(label(QStringLiteral("PTT by"), 104, 146, 28));
  pttType_ = new QComboBox;
  for (const std::string& t : state.pttTypes) pttType_->addItem(utf8(t));
  // The order of pttTypes must match HamlibPtt, because the index is cast to and from that enum
  // here, in follow_ptt_type and in hamlib_fields.
  pttType_->setCurrentIndex(static_cast<int>(h.ptt));
  directWidgets_.push_back(put(pttType_, "hamlibPtt", u.rect(134, 146, 56, 13)));

  directWidgets_.push_back(label(QStringLiteral("PTT on"), 10, 162, 32));
  pttDevice_ = make_device_box({}, h.pttDevice);
  directWidgets_.push_back(put(pttDevice_, "hamlibPttDevice", u.rect(44, 162, 146, 13)));

  rigctldWidgets_.push_back(label(QStringLiteral("Host"), 10, 179, 32));
  host_ = new QLineEdit;
  host_->setMaxLength(static_cast<int>(kHamlibTextMax));
  host_->setText(utf8(h.host));
  rigctldWidgets_.push_back(put(host_, "hamlibHost", u.rect(44, 180, 90, 12)));
  rigctldWidgets_.push_back(label(QStringLiteral("Port"), 142, 179, 18));
  port_ = new QLineEdit;
  // The validator bounds the port. hamlib_fields still checks toInt's success flag, because an
  // empty field can remain.
  port_->setValidator(new QIntValidator(1, 65535, port_));
  port_->setText(QString::number(h.port));
  rigctldWidgets_.push_back(put(port_, "hamlibPort", u.rect(160, 180, 30, 12)));

  // Why the radio could not be reached, or a note about the settings file.
  message_ = new QLabel;
  message_->setTextFormat(Qt::PlainText);
  message_->setWordWrap(true);
  message_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  message_->setStyleSheet(QStringLiteral("color: #b00000"));
  put(message_, "message", u.rect(10, 198, 180, 22));
  // Only one message is shown, in this order of priority: Hamlib missing, then the settings note,
  // then the last connection error.
  if (!state.available)
    message_->setText(QStringLiteral("Hamlib is not available in this program"));
  else if (!state.note.empty())
    message_->setText(utf8(state.note));
  else
    message_->setText(utf8(state.lastError));

  // toggled fires on direct_ whichever way the route changes, so one connection covers both
  // buttons.
  connect(direct_, &QRadioButton::toggled, this, [this] { follow_route(); });
  connect(pttType_, &QComboBox::currentIndexChanged, this, [this] { follow_ptt_type(); });
  follow_ptt_type();
  // Both are run once so the enabled states are right before the dialog is first shown.
  follow_route();
}

void PttCatDialog::show_hamlib(bool shown) {
  hamlibShown_ = shown;
  for (QWidget* w : hamlibWidgets_) w->setVisible(shown);
  // Hamlib keys the radio its own way: the port list and the keying
  // buttons are for the table's radios.
  // The keyboard goes to the first Hamlib field rather than to the next
  // box, which would select its whole text.
  if (shown && (focusWidget() == ports_ || !focusWidget())) (direct_->isChecked() ? static_cast<QWidget*>(model_) : host_)->setFocus();
  // Hamlib keys the radio itself, so the Comport box and the keying buttons are greyed while its
  // fields show.
  ports_->setEnabled(!shown);
  for (QAbstractButton* b : methods_->buttons()) b->setEnabled(!shown);
  // Shown: 246 - 22 = 224. Plain: 150 - 26 = 124, the same y the constructor gave the buttons.
  const int buttonsAt = shown ? kHamlibHeight - 22 : kPlainHeight - 26;
  cancel_->setGeometry(units().rect(40, buttonsAt, 50, 14));
  apply_->setGeometry(units().rect(110, buttonsAt, 50, 14));
  setFixedSize(units().x(200), units().y(shown ? kHamlibHeight : kPlainHeight));
}

// Enables one route's widgets and disables the other route's. For the direct route it then reruns
// follow_ptt_type, because the loop has just enabled pttDevice_ whatever the keying type.
void PttCatDialog::follow_route() {
  const bool direct = direct_->isChecked();
  for (QWidget* w : directWidgets_) w->setEnabled(direct);
  for (QWidget* w : rigctldWidgets_) w->setEnabled(!direct);
  if (direct) follow_ptt_type();
}

void PttCatDialog::follow_ptt_type() {
  // CAT keys through the radio's port; DTR and RTS may be of another serial
  // port, CM108 is a /dev/hidrawN.
  const auto type = static_cast<HamlibPtt>(pttType_->currentIndex());
  // What was typed is kept across clear() and put back, so switching between the serial and HID
  // lists does not lose it.
  const QString typed = pttDevice_->currentText();
  pttDevice_->clear();
  for (const std::string& n : type == HamlibPtt::Cm108 ? hidDevices_ : serialPorts_) pttDevice_->addItem(utf8(n));
  pttDevice_->setEditText(typed);
  pttDevice_->view()->setMinimumWidth(pttDevice_->view()->sizeHintForColumn(0) + 8);
  // With CAT keying, or with the rigctld route, there is no separate keying device to give.
  pttDevice_->setEnabled(direct_->isChecked() && type != HamlibPtt::Cat);
  pttDevice_->lineEdit()->setPlaceholderText(type == HamlibPtt::Cm108  ? QStringLiteral("/dev/hidraw0")
                                             : type == HamlibPtt::Cat ? QString()
                                                                      : QStringLiteral("the radio's port"));
}

bool PttCatDialog::hamlib_fields(HamlibSettings& h, QString& problem) const {
  // Reset to defaults first, so fields this method does not set keep no old values.
  h = HamlibSettings{};
  h.route = rigctld_->isChecked() ? HamlibRoute::Rigctld : HamlibRoute::Direct;
  // The model: an entry of the list, the one entry that contains what was
  // typed, or a number.
  int model = -1;
  // Resolving the model, for example: a list entry shown exactly gives its data. Typed "IC-7300"
  // contained in one entry gives that entry's number. Typed "3073", contained in two entries,
  // falls through to number_in and gives 3073.
  if (const int at = combo_selection(*model_); at >= 0) model = model_->itemData(at).toInt();
  if (model < 0) {
    const QString typed = model_->currentText().trimmed();
    int found = -1, matches = 0;
    for (int i = 0; i < model_->count() && !typed.isEmpty(); ++i)
      if (model_->itemText(i).contains(typed, Qt::CaseInsensitive)) {
        found = i;
        ++matches;
      }
    if (matches == 1) model = model_->itemData(found).toInt();
    if (model < 0) model = number_in(typed);
  }
  h.device = device_->currentText().trimmed().toStdString();
  const QString speed = speed_->currentText().trimmed();
  // Text that is not a number gives 0 from toInt, the same as an empty field.
  h.speed = speed.isEmpty() ? 0 : speed.toInt();
  // With no selection the index is -1; max turns it into the first keying type.
  h.ptt = static_cast<HamlibPtt>(std::max(0, pttType_->currentIndex()));
  // With CAT keying, pttDevice stays empty.
  if (h.ptt != HamlibPtt::Cat) h.pttDevice = pttDevice_->currentText().trimmed().toStdString();
  h.host = host_->text().trimmed().toStdString();
  bool portOk = false;
  h.port = port_->text().trimmed().toInt(&portOk);
  if (h.route == HamlibRoute::Direct) {
    if (model < 1) {
      problem = QStringLiteral("Choose the model from the list (type part of its maker or name)");
      return false;
    }
    h.model = model;
  } else {
    // The rigctld route needs no model from the list: model 1 is used when none resolves. Only the
    // port is checked there.
    h.model = model < 1 ? 1 : model;
    if (!portOk) {
      problem = QStringLiteral("The rigctld port is a number from 1 to 65535");
      return false;
    }
  }
  return true;
}

QString PttCatDialog::hamlib_message() const { return message_->text(); }

void PttCatDialog::ok() {
  // The Comport selection is passed in both branches, although its box is greyed while the Hamlib
  // fields show.
  const int port = combo_selection(*ports_);
  if (hamlibShown_) {
    HamlibSettings fields;
    QString problem;
    if (!hamlib_fields(fields, problem)) {
      message_->setText(problem);
      return;
    }
    // Connecting may take a few seconds (Hamlib asks a silent radio again).
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool connected = driver_.ptt_cat_apply_hamlib(port, fields);
    // The wait cursor is restored before either outcome is handled, so no return path leaves it
    // set.
    QApplication::restoreOverrideCursor();
    if (connected) {
      accept();
      return;
    }
    // On failure the dialog stays open with the driver's own error text, replacing any note.
    message_->setText(utf8(driver_.hamlib_error()));
    return;
  }
  // The selected entry's text ("COM3"); with none selected, what the
  // operator typed into the edit field.
  const QString name = port >= 0 ? ports_->itemText(port) : ports_->currentText().trimmed();
  // A rig box that shows no entry passes -1. If the driver refuses, the dialog stays open.
  if (driver_.ptt_cat_apply(port, utf8_to_cp1252(name.toStdString()), combo_selection(*rigs_))) accept();
}

// exec() blocks until the dialog closes. The dialog lives on the stack and is destroyed on return,
// after finished has already told the driver it closed.
void run_ptt_cat_dialog(StationDriver& driver, QWidget* parent) {
  PttCatDialog dialog(driver, parent);
  dialog.exec();
}

}  // namespace quorvel::ui
