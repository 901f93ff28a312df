// The "PTT/CAT settings" dialog: the serial port, how the radio is keyed
// (DTR/RTS, CAT commands of the rig list, CAT commands of the SetupFile) and
// the rig. Shown at every start before the main window and by menu command
// 4003. A keying method takes effect as soon as it is clicked; "Apply" opens
// the port and applies the rig, and the dialog stays open when the port
// cannot be opened.
#pragma once

#include "station/driver.h"
#include "ui/dialogs/dialog_frame.h"

class QButtonGroup;
class QComboBox;

namespace quorvel::ui {

class PttCatDialog final : public FrameDialog {
  Q_OBJECT
 public:
  explicit PttCatDialog(StationDriver& driver, QWidget* parent = nullptr);

 protected:
  void ok() override;  // "Apply"

 private:
  StationDriver& driver_;
  QComboBox* ports_ = nullptr;  // 4004
  QComboBox* rigs_ = nullptr;   // 4005
  QButtonGroup* methods_ = nullptr;
};

// The list position whose text the box shows, -1 when it shows none.
int combo_selection(const QComboBox& box);

// Shows the dialog modally and returns when it has closed, however it was
// closed (the station has then prepared the SetupFile's CAT commands). For
// StationDriver::start() and menu command 4003.
void run_ptt_cat_dialog(StationDriver& driver, QWidget* parent = nullptr);

}  // namespace quorvel::ui
