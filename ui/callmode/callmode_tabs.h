// The CallMode tabs: a tab strip "Monitor", "RX File", "Syntax", "Rules"
// with the four panes and the HeardList as its children, at the positions
// of the classic layout (455 x 198, panes at (0, 23)). "Monitor" shows the
// MonitorPane and the HeardList, each other tab only its pane.
//
// A right click anywhere inside (panes, list, tab headers) opens the
// "RX screen edit" menu; its commands act on the MonitorPane whichever tab
// shows: Copy, Paste, Select All (without pausing the station).
// Choosing an entry of the HeardList (click, even on the entry already
// chosen, or keyboard) hands its text to the station (select_heard), which
// puts it into the TransmitPane.
#pragma once

#include <QListWidget>
#include <QMenu>
#include <QTabBar>
#include <QWidget>
#include <array>
#include <string_view>

#include "station/driver.h"
#include "ui/callmode/callmode_pane.h"

namespace quorvel {

class HeardList : public QListWidget {
  Q_OBJECT

 public:
  HeardList(StationDriver& driver, QWidget* parent);

  // The station's requests (Windows-1252 entries).
  void add_entry(std::string_view entry);
  void delete_entry(int index);
  void clear_entries();

 protected:
  void mousePressEvent(QMouseEvent* event) override;

 private:
  void report(QListWidgetItem* item);
  StationDriver& driver_;
  bool updating_ = false;  // our own changes report nothing
  bool changedSincePress_ = false;
};

class CallModeTabs : public QWidget {
  Q_OBJECT

 public:
  enum Tab { Monitor = 0, RxFile = 1, Syntax = 2, Rules = 3 };

  CallModeTabs(StationDriver& driver, QWidget* parent);

  QTabBar* tab_bar() const { return tabBar_; }
  CallModePane* pane(Tab tab) const { return panes_[static_cast<std::size_t>(tab)]; }
  HeardList* heard_list() const { return heardList_; }
  QMenu* popup_menu() const { return menu_; }

  // Carries out a command of the "RX screen edit" menu on the MonitorPane.
  void run_popup_command(int id);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void show_tab(int index);
  void watch(QWidget* w);

  QTabBar* tabBar_;
  std::array<CallModePane*, 4> panes_{};
  HeardList* heardList_;
  QMenu* menu_;
};

}  // namespace quorvel
