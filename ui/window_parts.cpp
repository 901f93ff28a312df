/*
 * Forwards each window request to the matching ui:: dialog function, handing on the driver and
 * other arguments and moving the parent widget to the last argument.
 */
#include "ui/window_parts.h"

#include "ui/dialogs/alert_dialog.h"
#include "ui/dialogs/log_qso_dialog.h"
#include "ui/dialogs/profile_dialog.h"
#include "ui/dialogs/ptt_cat_dialog.h"
#include "ui/dialogs/soundcard_dialog.h"

namespace quorvel {

void open_profile(QWidget* parent, StationDriver& driver, ProfileText which) {
  ui::open_profile_dialog(driver, which, parent);
}

void run_ptt_cat(QWidget* parent, StationDriver& driver) { ui::run_ptt_cat_dialog(driver, parent); }

bool run_soundcard(QWidget* parent, StationDriver& driver) {
  // Only SoundcardResult::Opened maps to true; every other result gives false.
  return ui::run_soundcard_dialog(driver, parent) == ui::SoundcardResult::Opened;
}

void open_log_qso(QWidget* parent, StationDriver& driver) { ui::open_log_qso_dialog(driver, parent); }

void open_logging_settings(QWidget* parent, StationDriver& driver) {
  ui::open_logging_settings_dialog(driver, parent);
}

void open_alert(QWidget* parent, StationDriver& driver, int alertId, std::string_view text,
                std::function<void()> focusTransmitPane) {
  // The callback is moved on, not copied.
  ui::show_alert_dialog(driver, alertId, text, std::move(focusTransmitPane), parent);
}

}  // namespace quorvel
