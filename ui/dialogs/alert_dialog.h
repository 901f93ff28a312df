// The "ALERT" dialog: the text of an alert that arrived, centred, in 12
// points. It never blocks the main window nor the audio, several may be open
// at once, and each reports its closing (by "OK", Enter or the close box) to
// the station, which then acknowledges that alert.
#pragma once

#include <QString>
#include <functional>
#include <string_view>

#include "station/driver.h"
#include "ui/dialogs/dialog_frame.h"

namespace quorvel::ui {

class AlertDialog final : public FrameDialog {
  Q_OBJECT
 public:
  // `text` is shown as plain text: markup in it shows literally.
  AlertDialog(StationDriver& driver, int alertId, const QString& text, std::function<void()> onOk,
              QWidget* parent = nullptr);

 protected:
  void ok() override;

 private:
  StationDriver& driver_;
  int alertId_;
  std::function<void()> onOk_;
};

// For the window's StationUi::show_alert(id, text): opens an ALERT dialog
// with the Windows-1252 `text` and returns at once. `focusTransmitPane` is
// called on "OK" (the keyboard focus goes back to the TransmitPane). The
// dialog deletes itself when it closes.
AlertDialog* show_alert_dialog(StationDriver& driver, int alertId, std::string_view text,
                               std::function<void()> focusTransmitPane = {}, QWidget* parent = nullptr);

}  // namespace quorvel::ui
