// The menus of the window, built from the station's command table: the menu
// bar (every menu, submenu, separator and entry in table order, the PTT/CAT
// entry on the bar itself) and the "RX screen edit" popup. Entries of one
// check group show as radio items; the check marks are the station's: set
// by its requests, and put back from it after each command, so that the
// toolkit's own toggling never decides a mark.
//
// Window thread only.
#pragma once

#include <QHash>
#include <QObject>

class QAction;
class QMenu;
class QMenuBar;
class QWidget;

namespace quorvel {

class CommandMenus : public QObject {
  Q_OBJECT
 public:
  CommandMenus(QMenuBar* bar, QWidget* popupParent);

  QMenu* rx_screen_menu() const { return popup_; }
  // The action of a command id (menu bar or popup), or null.
  QAction* action(int command) const { return actions_.value(command, nullptr); }
  void set_check(int command, bool checked);
  // The top-level menu of that title, or null.
  QMenu* menu(const QString& title) const { return menus_.value(title, nullptr); }

 signals:
  void commandChosen(int command);

 private:
  QMenu* menu_at(QMenuBar* bar, const QString& path);
  QAction* add(QMenu* menu, QMenuBar* bar, int id, const char* label, int group, bool checkable, bool checked);

  QHash<QString, QMenu*> menus_;  // by path
  QHash<int, QAction*> actions_;
  QHash<int, QObject*> groups_;
  QMenu* popup_ = nullptr;
};

}  // namespace quorvel
