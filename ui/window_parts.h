// The dialogs as the main window, its request adapter and the program open
// them: one call each, so the window's own code does not depend on how the
// dialogs are built.
//
// Window thread only.
#pragma once

#include <functional>
#include <memory>
#include <string_view>

#include "station/driver.h"
#include "common/ui_types.h"

class QWidget;

namespace quorvel {

// The dialogs.
// "Callsign", "QTC message", "QTH, location": opened; the station hears of
// "OK" through the driver. The title is set again after "Callsign".
void open_profile(QWidget* parent, StationDriver& driver, ProfileText which);
// "PTT/CAT settings", modal; returns when it has closed.
void run_ptt_cat(QWidget* parent, StationDriver& driver);
// "SELECT SOUNDCARD", modal. True when the operator chose "OK" and the
// streams opened on the chosen devices.
bool run_soundcard(QWidget* parent, StationDriver& driver);
// "Log QSO" and "Logging settings": opened (one of each at a time); the
// station hears of "OK" through the driver.
void open_log_qso(QWidget* parent, StationDriver& driver);
void open_logging_settings(QWidget* parent, StationDriver& driver);
// An "ALERT", modeless; its closing is reported to the driver.
void open_alert(QWidget* parent, StationDriver& driver, int alertId, std::string_view text,
                std::function<void()> focusTransmitPane);

}  // namespace quorvel
