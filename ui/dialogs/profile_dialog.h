// The three dialogs in which the operator edits a station text: "Callsign"
// (menu command 4050), "QTC message" (right click on the QTC button) and
// "QTH, location" (menu command 4052, right click on the QTH button).
//
// Each is filled from the station's text; "OK" (or Enter) stores the whole
// field, which the station cuts to its capacity and strips of line breaks;
// "Cancel" and the close box store nothing. After "Callsign" closes, however,
// the window title is set again.
#pragma once

#include <QString>

#include "station/driver.h"
#include "ui/dialogs/dialog_frame.h"

class QLineEdit;
class QPlainTextEdit;

namespace quorvel::ui {

class ProfileDialog final : public FrameDialog {
  Q_OBJECT
 public:
  ProfileDialog(StationDriver& driver, ProfileText which, QWidget* parent = nullptr);

  ProfileText which() const { return which_; }
  StationDriver& driver() const { return driver_; }
  // The text of the field as the operator edited it.
  QString field_text() const;

 protected:
  void ok() override;

 private:
  StationDriver& driver_;
  ProfileText which_;
  QLineEdit* line_ = nullptr;        // Callsign: one line (4050)
  QPlainTextEdit* lines_ = nullptr;  // QTC, QTH: several lines (4051, 4052)
};

// Opens the dialog without waiting for it: the main window stays usable
// while it is open. It deletes itself when it closes. A dialog of that kind
// already open for this driver is raised instead of opening a second one.
ProfileDialog* open_profile_dialog(StationDriver& driver, ProfileText which, QWidget* parent = nullptr);

}  // namespace quorvel::ui
