// The "PTT/CAT settings" dialog: the serial port, how the radio is keyed
// (DTR/RTS, CAT commands of the rig list, CAT commands of the SetupFile) and
// the rig. Shown at every start before the main window and by menu command
// 4003. A keying method takes effect as soon as it is clicked; "Apply" opens
// the port and applies the rig, and the dialog stays open when the port
// cannot be opened.
//
// With the rig list's last entry, "Hamlib (any radio, or rigctld)", the
// dialog grows by the Hamlib fields (transmitter/hamlib_dialog.h): either a
// radio on this computer (the model, searchable by maker and name as the
// operator types; the radio's port, the /dev/serial/by-id names offered;
// its speed, 0 for the model's own; how it is keyed: CAT, DTR or RTS of the
// radio's port or of another one, CM108 on a /dev/hidrawN) or the host and
// port of a running rigctld. The Comport box and the three keying buttons
// are greyed then: Hamlib keys the radio its own way. "Apply" connects; a
// radio that cannot be reached gives the comport message, the dialog stays
// open and its message line says why.
#pragma once

#include "station/driver.h"
#include "station/hamlib_dialog.h"
#include "ui/dialogs/dialog_frame.h"

class QButtonGroup;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace quorvel::ui {

class PttCatDialog final : public FrameDialog {
  Q_OBJECT
 public:
  explicit PttCatDialog(StationDriver& driver, QWidget* parent = nullptr);

  // Whether the Hamlib fields show (the rig list's last entry is chosen).
  bool hamlib_shown() const { return hamlibShown_; }
  // The Hamlib fields as the operator left them; false with `problem` (one
  // line) when one of them is not a value (a model that is not in the list,
  // a speed or port that is not a number).
  bool hamlib_fields(HamlibSettings& fields, QString& problem) const;
  // The Hamlib fields' message line: a note about the settings file, or why
  // the radio could not be reached.
  QString hamlib_message() const;

 protected:
  void ok() override;  // "Apply"

 private:
  void build_hamlib(const HamlibDialogState& state);
  void show_hamlib(bool shown);
  void follow_route();
  void follow_ptt_type();

  StationDriver& driver_;
  QComboBox* ports_ = nullptr;  // 4004
  QComboBox* rigs_ = nullptr;   // 4005
  QButtonGroup* methods_ = nullptr;
  QPushButton* cancel_ = nullptr;
  QPushButton* apply_ = nullptr;

  // The Hamlib fields.
  bool hamlibShown_ = false;
  std::vector<std::string> serialPorts_, hidDevices_;
  QList<QWidget*> hamlibWidgets_;
  QRadioButton* direct_ = nullptr;
  QRadioButton* rigctld_ = nullptr;
  QComboBox* model_ = nullptr;
  QComboBox* device_ = nullptr;
  QComboBox* speed_ = nullptr;
  QComboBox* pttType_ = nullptr;
  QComboBox* pttDevice_ = nullptr;
  QLineEdit* host_ = nullptr;
  QLineEdit* port_ = nullptr;
  QList<QWidget*> directWidgets_, rigctldWidgets_;
  QLabel* message_ = nullptr;
};

// The list position whose text the box shows, -1 when it shows none.
int combo_selection(const QComboBox& box);

// Shows the dialog modally and returns when it has closed, however it was
// closed (the station has then prepared the SetupFile's CAT commands). For
// StationDriver::start() and menu command 4003.
void run_ptt_cat_dialog(StationDriver& driver, QWidget* parent = nullptr);

}  // namespace quorvel::ui
