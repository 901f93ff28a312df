/*
 * Builds the menu bar and the "RX screen edit" popup from the command table in one pass, keeping
 * each action by command id and each menu by its slash-separated path. Menu entries go into the
 * menu their path names, which is created on demand. MenuBar entries become actions on the bar
 * itself, and Button and Control entries are skipped. Every action emits commandChosen with its id
 * when triggered, and set_check changes marks from outside.
 */
#include "ui/command_menus.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QMenuBar>

#include "common/commands.h"

namespace quorvel {

CommandMenus::CommandMenus(QMenuBar* bar, QWidget* popupParent) : QObject(bar) {
  popup_ = new QMenu(QStringLiteral("RX screen edit"), popupParent);
  for (const CommandEntry& e : command_table()) {
    switch (e.place) {
      case CommandPlace::Menu:
        add(menu_at(bar, QString::fromLatin1(e.menu)), nullptr, e.id, e.label, e.group, e.checkable, e.checkedAtStart);
        break;
      case CommandPlace::Separator: menu_at(bar, QString::fromLatin1(e.menu))->addSeparator(); break;
      case CommandPlace::MenuBar: add(nullptr, bar, e.id, e.label, e.group, e.checkable, e.checkedAtStart); break;
      case CommandPlace::Popup: add(popup_, nullptr, e.id, e.label, e.group, e.checkable, e.checkedAtStart); break;
      case CommandPlace::Button:
      case CommandPlace::Control: break;
    }
  }
}

QMenu* CommandMenus::menu_at(QMenuBar* bar, const QString& path) {
  // A path seen before reuses its menu, so entries that share a path land in one menu.
  if (QMenu* m = menus_.value(path, nullptr)) return m;
  const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
  QMenu* m = nullptr;
  if (slash < 0) {
    m = bar->addMenu(path);
  } else {
    // Recurses on the parent path: "A/B" first gets or creates "A" on the bar, then adds "B" under
    // it and stores it as "A/B".
    QMenu* parent = menu_at(bar, path.left(slash));
    m = parent->addMenu(path.mid(slash + 1));
  }
  m->setObjectName(path);
  menus_.insert(path, m);
  return m;
}

QAction* CommandMenus::add(QMenu* menu, QMenuBar* bar, int id, const char* label, int group, bool checkable,
                           bool checked) {
  const QString text = QString::fromLatin1(label);
  QAction* a = menu ? menu->addAction(text) : bar->addAction(text);
  a->setObjectName(QStringLiteral("cmd%1").arg(id));
  a->setData(id);
  if (checkable) {
    a->setCheckable(true);
    a->setChecked(checked);
  }
  // Group 0 means no group; actions with the same nonzero group share one QActionGroup.
  if (group != 0) {
    // Shown as radio items; the station decides which one carries the mark.
    auto* g = qobject_cast<QActionGroup*>(groups_.value(group, nullptr));
    if (!g) {
      g = new QActionGroup(this);
      // ExclusiveOptional allows at most one checked action per group and also allows none.
      g->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
      groups_.insert(group, g);
    }
    g->addAction(a);
  }
  // A later action with the same id replaces the earlier one in the map.
  actions_.insert(id, a);
  connect(a, &QAction::triggered, this, [this, id] { emit commandChosen(id); });
  return a;
}

void CommandMenus::set_check(int command, bool checked) {
  // Unknown ids and actions that are not checkable are ignored.
  if (QAction* a = action(command); a && a->isCheckable()) a->setChecked(checked);
}

}  // namespace quorvel
