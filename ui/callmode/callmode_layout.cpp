/*
 * Builds the CallMode tabs and four picture buttons as children of the client area, tears them
 * down again, and routes pane, HeardList and picture requests to them. Slot i of buttons_ holds
 * the button built from kButtons[i], so a command finds its button through a linear search of
 * kButtons. Controls are held through QPointer, so a control deleted elsewhere reads as null, and
 * the forwarding methods then do nothing.
 */
#include "ui/callmode/callmode_layout.h"

namespace quorvel {
namespace {

constexpr int kTabsLeft = 370, kTabsTop = 290;
constexpr int kTransmitTop = 290, kTransmitHeight = 70;
constexpr int kTransmitWide = 825, kTransmitNarrow = 369;
constexpr int kButtonTop = 490;

struct ButtonPlace {
  int command;
  int x;
  Picture first;
};
constexpr std::array<ButtonPlace, 4> kButtons{{
    {kCmdCallMode, 412, Picture::SelcalOn},
    {kCmdCq, 471, Picture::CqOff},
    {kCmdSound, 530, Picture::SoundOff},
    {kCmdMsgRx, 588, Picture::MsgRxOff},
}};

// Returns the index into kButtons, or -1 for any command not listed; for example, kCmdSound gives
// 2, the button at x 530.
int button_slot(int command) {
  for (std::size_t i = 0; i < kButtons.size(); ++i)
    if (kButtons[i].command == command) return static_cast<int>(i);
  return -1;
}

// Hidden at once, deleted when control is back in the event loop: the
// request that ends the layout may come from inside one of its own
// handlers.
void drop(QWidget* w) {
  if (!w) return;
  w->hide();
  w->deleteLater();
}

}  // namespace

QRect transmit_pane_geometry(bool callMode) {
  return QRect(0, kTransmitTop, callMode ? kTransmitNarrow : kTransmitWide, kTransmitHeight);
}

CallModeLayout::CallModeLayout(QWidget* clientArea, StationDriver& driver) : clientArea_(clientArea) {
  tabs_ = new CallModeTabs(driver, clientArea);
  tabs_->move(kTabsLeft, kTabsTop);
  tabs_->show();
  tabs_->raise();
  for (std::size_t i = 0; i < kButtons.size(); ++i) {
    auto* b = new PictureButton(clientArea, kButtons[i].command, kButtons[i].first);
    // The handler moves the focus itself where it belongs.
    QObject::connect(b, &PictureButton::commandClicked, clientArea, [&driver](int command) { driver.command(command); });
    b->move(kButtons[i].x, kButtonTop);
    b->show();
    b->raise();
    buttons_[i] = b;
  }
  // Repaints so the new controls show at once.
  clientArea_->update();
}

CallModeLayout::~CallModeLayout() {
  drop(tabs_.data());
  for (auto& b : buttons_) drop(b.data());
  // Repaints so the area the dropped controls covered is drawn again.
  clientArea_->update();
}

// Static: says which panes the layout serves, whether or not its tabs still exist.
bool CallModeLayout::owns_pane(Pane pane) {
  return pane == Pane::Monitor || pane == Pane::RxFile || pane == Pane::Syntax || pane == Pane::Rules;
}

CallModePane* CallModeLayout::pane(Pane pane) const {
  // Null once the tabs are gone, so pane_append and the other pane forwarders then do nothing.
  if (!tabs_) return nullptr;
  switch (pane) {
    case Pane::Monitor: return tabs_->pane(CallModeTabs::Monitor);
    case Pane::RxFile: return tabs_->pane(CallModeTabs::RxFile);
    case Pane::Syntax: return tabs_->pane(CallModeTabs::Syntax);
    case Pane::Rules: return tabs_->pane(CallModeTabs::Rules);
    default: return nullptr;
  }
}

void CallModeLayout::pane_append(Pane p, Rgb colour, std::string_view text) {
  if (CallModePane* target = pane(p)) target->append_text(colour, text);
}

void CallModeLayout::pane_set_colour(Pane p, Rgb colour) {
  if (CallModePane* target = pane(p)) target->set_insertion_colour(colour);
}

void CallModeLayout::pane_set_text(Pane p, std::string_view text) {
  if (CallModePane* target = pane(p)) target->replace_text(text);
}

bool CallModeLayout::show_picture(int command, Picture picture) {
  const int slot = button_slot(command);
  // A listed command returns true even when its button has already been destroyed; only an
  // unlisted command returns false.
  if (slot < 0) return false;
  if (PictureButton* b = buttons_[static_cast<std::size_t>(slot)]) b->show_picture(picture);
  return true;
}

PictureButton* CallModeLayout::button(int command) const {
  const int slot = button_slot(command);
  return slot < 0 ? nullptr : buttons_[static_cast<std::size_t>(slot)].data();
}

QString CallModeLayout::monitor_text() const {
  CallModePane* monitor = pane(Pane::Monitor);
  // An empty string when the tabs or the Monitor pane no longer exist.
  return monitor ? monitor->toPlainText() : QString();
}

void CallModeLayout::heard_list_add(std::string_view entry) {
  if (tabs_) tabs_->heard_list()->add_entry(entry);
}

void CallModeLayout::heard_list_delete(int index) {
  if (tabs_) tabs_->heard_list()->delete_entry(index);
}

void CallModeLayout::heard_list_clear() {
  if (tabs_) tabs_->heard_list()->clear_entries();
}

}  // namespace quorvel
