// The "SELECT SOUNDCARD" dialog (menu command 4010): one box for the input
// device, one for the output device, each listing the devices that offer
// that direction by name, with the sound system and whether it is the
// desktop's default beside it. "OK" reopens the streams on the chosen
// devices and remembers them by name; "Cancel" and the close box change
// nothing.
#pragma once

#include "station/driver.h"
#include "ui/dialogs/dialog_frame.h"

class QComboBox;

namespace quorvel::ui {

class SoundcardDialog final : public FrameDialog {
  Q_OBJECT
 public:
  explicit SoundcardDialog(StationDriver& driver, QWidget* parent = nullptr);
  // After "OK": whether the streams opened on the chosen devices.
  bool opened() const { return opened_; }

 protected:
  void ok() override;

 private:
  StationDriver& driver_;
  QComboBox* input_ = nullptr;   // 4011
  QComboBox* output_ = nullptr;  // 4012
  bool opened_ = false;
};

enum class SoundcardResult {
  Cancelled,  // "Cancel" or the close box: nothing changed
  Opened,     // "OK": the streams run on the chosen devices
  Failed,     // "OK": they could not be opened (the station showed why and asked to end the program)
};

// Shows the dialog modally and returns how it closed.
SoundcardResult run_soundcard_dialog(StationDriver& driver, QWidget* parent = nullptr);

}  // namespace quorvel::ui
