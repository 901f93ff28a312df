// The parts of the window that live in files of their own and that the main
// window and its request adapter only place and forward to: the display
// (waterfall and meters, the ground of the client area), the CallMode tabs
// and buttons, and the dialogs. Each is reached through this one small
// surface, so the window's own code does not depend on how they are built.
//
// Window thread only.
#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <string_view>

#include "station/driver.h"
#include "station/ui_types.h"

class QWidget;
class QMenu;

namespace quorvel {

// The ground of the client area (825 x 514, under every control).
class Ground {
 public:
  virtual ~Ground() = default;
  virtual QWidget* widget() = 0;
  // A DisplayTimer tick: the display adds its rows.
  virtual void tick() = 0;
  // The arrow cursor comes back (sent after each printed character).
  virtual void restore_arrow_cursor() = 0;
};
std::unique_ptr<Ground> make_ground(QWidget* parent, StationDriver& driver);

// The CallMode layout's own controls: the tabs with their panes and the
// HeardList, and the four CallMode picture buttons. They exist while
// CallMode is on.
class CallModeParts {
 public:
  virtual ~CallModeParts() = default;
  virtual void pane_append(Pane pane, Rgb colour, std::string_view text) = 0;
  virtual void pane_set_colour(Pane pane, Rgb colour) = 0;
  virtual void pane_set_text(Pane pane, std::string_view text) = 0;
  virtual void heard_list_add(std::string_view entry) = 0;
  virtual void heard_list_delete(int index) = 0;
  virtual void heard_list_clear() = 0;
  // False when no CallMode button has that command.
  virtual bool show_picture(int buttonCommand, Picture picture) = 0;
  // The MonitorPane's text (plain), for the tests.
  virtual QString monitor_text() = 0;
};
std::unique_ptr<CallModeParts> make_callmode_parts(QWidget* parent, StationDriver& driver);

// The dialogs.
// "Callsign", "QTC message", "QTH, location": opened; the station hears of
// "OK" through the driver. The title is set again after "Callsign".
void open_profile(QWidget* parent, StationDriver& driver, ProfileText which);
// "PTT/CAT settings", modal; returns when it has closed.
void run_ptt_cat(QWidget* parent, StationDriver& driver);
// "SELECT SOUNDCARD", modal. True when the operator chose "OK" and the
// streams opened on the chosen devices.
bool run_soundcard(QWidget* parent, StationDriver& driver);
// An "ALERT", modeless; its closing is reported to the driver.
void open_alert(QWidget* parent, StationDriver& driver, int alertId, std::string_view text,
                std::function<void()> focusTransmitPane);

// Whether the parts above are the real ones (false: the stand-ins of this
// file are built because the real ones are not in this tree).
struct PartsPresent {
  bool display, callmode, profileDialogs, pttCatDialog, soundcardDialog, alertDialog;
};
PartsPresent parts_present();

}  // namespace quorvel
