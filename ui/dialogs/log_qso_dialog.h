// The "Log QSO" dialog (File > Log QSO..., Ctrl+L): one finished contact,
// prefilled by the station (the chosen or last heard call, times, the dial
// frequency, mode, "599" both ways) and edited by the operator. "OK" (or
// Enter) logs it: one record in Logbook.adi and the logger messages. A
// value that cannot be logged, or a logbook that cannot be written, is said
// in the dialog's message line, and the dialog stays open with every value
// as typed. "Cancel", Esc and the close box log nothing.
//
// And "Logging settings" (File > Logging settings...): the ADIF mode and
// submode the records carry, and where the logger messages go.
//
// Both share the frame and font of the other dialogs and do not block the
// main window.
#pragma once

#include <QString>

#include "station/driver.h"
#include "ui/dialogs/dialog_frame.h"

class QCheckBox;
class QLabel;
class QLineEdit;

namespace quorvel::ui {

class LogQsoDialog final : public FrameDialog {
  Q_OBJECT
 public:
  explicit LogQsoDialog(StationDriver& driver, QWidget* parent = nullptr);

  StationDriver& driver() const { return driver_; }
  // The fields as the operator left them.
  QsoForm form() const;
  // The field of that name ("call", "timeOn", "frequency", ...), for tests.
  QLineEdit* field(const char* name) const;
  QString message() const;
  QString band() const;

 protected:
  void ok() override;
  void keyPressEvent(QKeyEvent* event) override;  // Esc: Cancel

 private:
  QLineEdit* add_field(const char* name, const QString& label, const std::string& value, int x, int y, int labelWidth,
                       int fieldWidth, int maxLength);

  StationDriver& driver_;
  QLabel* band_ = nullptr;
  QLabel* message_ = nullptr;
};

class LoggingSettingsDialog final : public FrameDialog {
  Q_OBJECT
 public:
  explicit LoggingSettingsDialog(StationDriver& driver, QWidget* parent = nullptr);

  StationDriver& driver() const { return driver_; }
  QLineEdit* field(const char* name) const;
  QCheckBox* udp_on() const { return udpOn_; }
  QString message() const;

 protected:
  void ok() override;
  void keyPressEvent(QKeyEvent* event) override;  // Esc: Cancel

 private:
  StationDriver& driver_;
  QCheckBox* udpOn_ = nullptr;
  QLabel* message_ = nullptr;
};

// Open the dialog without waiting for it; it deletes itself when it closes.
// One of each kind is open at a time: asking again raises it.
LogQsoDialog* open_log_qso_dialog(StationDriver& driver, QWidget* parent = nullptr);
LoggingSettingsDialog* open_logging_settings_dialog(StationDriver& driver, QWidget* parent = nullptr);

}  // namespace quorvel::ui
