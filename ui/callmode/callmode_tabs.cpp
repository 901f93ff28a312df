/*
 * Builds a four-tab strip whose panes are stacked at the same spot below the tabs, with a list
 * beside the first pane. Switching tabs hides every pane but the chosen one and shows the list
 * only on Monitor. HeardList converts entries between Windows-1252 and UTF-8 and passes the chosen
 * entry's text to the StationDriver. It stays silent while the station itself edits the list.
 * CallModeTabs filters context-menu events on itself and on every child widget that exists when
 * its constructor ends. A right click on any of them pops up one menu built from the command
 * table's popup entries, and those commands act on the Monitor pane.
 */
#include "ui/callmode/callmode_tabs.h"

#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QScrollBar>

#include "modem/text_codec.h"
#include "common/commands.h"
#include "ui/picture_button.h"

namespace quorvel {
namespace {

// Places inside the tab strip.
constexpr int kWidth = 455, kHeight = 198;
constexpr int kPaneTop = 23, kPaneHeight = 174;
// kPaneWidth is kMonitorWidth + kListWidth (383 + 70), so the panes of the other tabs cover the
// area the Monitor pane and the list share.
constexpr int kMonitorWidth = 383, kPaneWidth = 453;
// kListLeft equals kMonitorWidth, so the list starts exactly where the Monitor pane ends.
constexpr int kListLeft = 383, kListWidth = 70, kListHeight = 184;
// Smallest item width, in pixels, whatever the entry's text.
constexpr int kListScrollWidth = 100;

const QColor kMonitorGround(255, 250, 221);
const QColor kRxFileGround(200, 255, 230);
const QColor kDocumentGround(200, 230, 255);

}  // namespace

// ---- HeardList ----

HeardList::HeardList(StationDriver& driver, QWidget* parent) : QListWidget(parent), driver_(driver) {
  setFont(callmode_font(false));
  setSelectionMode(QAbstractItemView::SingleSelection);
  setSortingEnabled(false);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  setContextMenuPolicy(Qt::NoContextMenu);
  setFocusPolicy(Qt::ClickFocus);
  // Selection changes made by add_entry, delete_entry or clear_entries are ignored through
  // updating_. Any other change marks changedSincePress_, so the itemClicked that follows the same
  // press does not report the entry a second time.
  connect(this, &QListWidget::itemSelectionChanged, this, [this] {
    if (updating_) return;
    changedSincePress_ = true;
    const QList<QListWidgetItem*> chosen = selectedItems();
    if (!chosen.isEmpty()) report(chosen.first());
  });
  // A click on the entry already chosen changes no selection but counts.
  connect(this, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
    // Reports only when the press changed no selection, which happens on a click on the entry
    // already selected.
    if (!changedSincePress_) report(item);
  });
}

void HeardList::mousePressEvent(QMouseEvent* event) {
  // Cleared before the base handler, because the base press handler is where the selection changes
  // and itemSelectionChanged fires; afterwards the flag tells whether this press changed anything.
  changedSincePress_ = false;
  QListWidget::mousePressEvent(event);
}

void HeardList::report(QListWidgetItem* item) {
  if (!item) return;
  // Turns the UTF-8 item text back into Windows-1252 bytes, undoing the conversion add_entry made.
  driver_.select_heard(utf8_to_cp1252(item->text().toStdString()));
}

void HeardList::add_entry(std::string_view entry) {
  // Any selection signal raised while the station alters the list is dropped by the lambda above.
  updating_ = true;
  auto* item = new QListWidgetItem(QString::fromUtf8(cp1252_to_utf8(entry)));
  // Room to scroll sideways over a long callsign.
  const int width = std::max(kListScrollWidth, fontMetrics().horizontalAdvance(item->text()) + 6);
  item->setSizeHint(QSize(width, fontMetrics().height() + 1));
  addItem(item);
  updating_ = false;
}

void HeardList::delete_entry(int index) {
  // An index outside 0..count()-1 is ignored.
  if (index < 0 || index >= count()) return;
  updating_ = true;
  // takeItem gives up ownership of the item, so it must be deleted here.
  delete takeItem(index);
  updating_ = false;
}

void HeardList::clear_entries() {
  updating_ = true;
  clear();
  updating_ = false;
}

// ---- CallModeTabs ----

CallModeTabs::CallModeTabs(StationDriver& driver, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("CallModeTabs"));
  resize(kWidth, kHeight);
  setAutoFillBackground(true);

  tabBar_ = new QTabBar(this);
  tabBar_->setDrawBase(true);
  tabBar_->setExpanding(false);
  tabBar_->setFocusPolicy(Qt::NoFocus);
  for (const char* name : {"Monitor", "RX File", "Syntax", "Rules"}) tabBar_->addTab(QString::fromLatin1(name));
  tabBar_->setGeometry(0, 0, kWidth, kPaneTop);

  // The Monitor pane is narrower than the others to leave room for the list at kListLeft.
  panes_[Monitor] = new CallModePane(kMonitorGround, this);
  panes_[Monitor]->setGeometry(0, kPaneTop, kMonitorWidth, kPaneHeight);
  panes_[RxFile] = new CallModePane(kRxFileGround, this);
  panes_[Syntax] = new CallModePane(kDocumentGround, this);
  panes_[Rules] = new CallModePane(kDocumentGround, this);
  for (Tab t : {RxFile, Syntax, Rules}) pane(t)->setGeometry(0, kPaneTop, kPaneWidth, kPaneHeight);
  panes_[Monitor]->setObjectName(QStringLiteral("MonitorPane"));
  panes_[RxFile]->setObjectName(QStringLiteral("RxFilePane"));
  panes_[Syntax]->setObjectName(QStringLiteral("SyntaxPane"));
  panes_[Rules]->setObjectName(QStringLiteral("RulesPane"));
  // The resource file must be registered before the ":/" documents below can load.
  ensure_window_resources();
  panes_[Syntax]->load_document(QStringLiteral(":/syntax.html"));
  panes_[Rules]->load_document(QStringLiteral(":/rules.html"));

  heardList_ = new HeardList(driver, this);
  heardList_->setObjectName(QStringLiteral("HeardList"));
  heardList_->setGeometry(kListLeft, kPaneTop, kListWidth, kListHeight);
  // The list starts with one entry before the station adds any.
  heardList_->add_entry("allcall");

  menu_ = new QMenu(this);
  for (const CommandEntry& e : command_table()) {
    // Only entries placed in the popup become actions here; the id is copied into each lambda.
    if (e.place != CommandPlace::Popup) continue;
    const int id = e.id;
    menu_->addAction(QString::fromUtf8(e.label), this, [this, id] { run_popup_command(id); });
  }

  connect(tabBar_, &QTabBar::currentChanged, this, &CallModeTabs::show_tab);
  // After addTab the current index is already Monitor, so currentChanged does not fire; the
  // explicit show_tab call sets the initial visibility.
  tabBar_->setCurrentIndex(Monitor);
  show_tab(Monitor);

  watch(this);
  // findChildren searches recursively, so the panes' and list's inner widgets, such as viewports
  // and scrollbars, are filtered too.
  for (QWidget* w : findChildren<QWidget*>()) watch(w);
}

void CallModeTabs::watch(QWidget* w) {
  // The popup itself is left unfiltered, so a right click inside it does not reopen it.
  if (w == menu_) return;
  w->installEventFilter(this);
}

void CallModeTabs::show_tab(int index) {
  // An index outside Monitor..Rules hides every pane.
  for (int t = Monitor; t <= Rules; ++t) panes_[static_cast<std::size_t>(t)]->setVisible(t == index);
  heardList_->setVisible(index == Monitor);
}

void CallModeTabs::run_popup_command(int id) {
  // Whatever tab shows, the commands act on the Monitor pane; unknown ids do nothing.
  CallModePane* monitor = pane(Monitor);
  switch (id) {
    case kCmdCopy: monitor->copy(); break;    // nothing without a selection
    case kCmdPaste: monitor->paste(); break;  // plain text at the caret
    case kCmdSelectAll: monitor->selectAll(); break;
    default: break;
  }
}

bool CallModeTabs::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::ContextMenu) {
    menu_->popup(static_cast<QContextMenuEvent*>(event)->globalPos());
    // Consumed, so no widget's own context menu opens and the event does not reach parents.
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace quorvel
