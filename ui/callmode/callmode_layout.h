// The CallMode layout's own controls: the tabs with their panes and the
// HeardList at (370, 290), and the four picture buttons SELCAL (315),
// CQCQCQ (316), SOUND (317) and MSG RX (318) on the bottom panel. A
// CallModeLayout exists while CallMode is on: the window creates one on the
// request set_callmode_layout(true) and destroys it on false, which removes
// every control, font and picture it made.
//
// The window's StationUi adapter forwards the CallMode requests to it:
// pane_append / pane_set_colour / pane_set_text for the panes of
// owns_pane(), heard_list_add / _delete / _clear, and show_picture (which
// says whether the command was one of its buttons). Requests that arrive
// while no layout exists are dropped: their controls do not exist.
//
// The TransmitPane belongs to the main window; transmit_pane_geometry()
// says where it stands in either layout.
//
// Window thread only.
#pragma once

#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>
#include <array>
#include <string_view>

#include "station/driver.h"
#include "common/ui_types.h"
#include "ui/callmode/callmode_tabs.h"
#include "ui/picture_button.h"

namespace quorvel {

// The TransmitPane: (0, 290) 825 x 70, or 369 x 70 beside the CallMode tabs.
QRect transmit_pane_geometry(bool callMode);

class CallModeLayout {
 public:
  // `clientArea` is the main window's client area (825 x 514); the controls
  // become its children, above those already there.
  CallModeLayout(QWidget* clientArea, StationDriver& driver);
  ~CallModeLayout();
  CallModeLayout(const CallModeLayout&) = delete;
  CallModeLayout& operator=(const CallModeLayout&) = delete;

  // The panes of the tabs: Monitor, RxFile, Syntax, Rules.
  static bool owns_pane(Pane pane);
  void pane_append(Pane pane, Rgb colour, std::string_view text);
  void pane_set_colour(Pane pane, Rgb colour);
  void pane_set_text(Pane pane, std::string_view text);

  void heard_list_add(std::string_view entry);
  void heard_list_delete(int index);
  void heard_list_clear();

  // False when `command` is not one of 315..318.
  bool show_picture(int command, Picture picture);

  // The MonitorPane's text (plain).
  QString monitor_text() const;

  CallModeTabs* tabs() const { return tabs_; }
  PictureButton* button(int command) const;

 private:
  CallModePane* pane(Pane pane) const;

  QWidget* clientArea_;
  QPointer<CallModeTabs> tabs_;
  std::array<QPointer<PictureButton>, 4> buttons_{};
};

}  // namespace quorvel
