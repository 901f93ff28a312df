#include "ui/qt_station_ui.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QMessageBox>
#include <QSocketNotifier>
#include <algorithm>
#include <utility>

#include "modem/text_codec.h"
#include "common/clock.h"
#include "station/driver.h"
#include "ui/brightness_slider.h"
#include "ui/callmode/callmode_layout.h"
#include "ui/command_menus.h"
#include "ui/desktop_requests.h"
#include "ui/display/display_widget.h"
#include "ui/main_window.h"
#include "ui/picture_button.h"
#include "ui/receive_pane.h"
#include "ui/transmit_pane.h"
#include "ui/window_parts.h"

namespace quorvel {

namespace {

QString from_cp1252(std::string_view bytes) { return QString::fromStdString(cp1252_to_utf8(bytes)); }

QColor colour_of(Rgb c) {
  if (c == kKeepColour) return {};
  return QColor((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF);
}

}  // namespace

QtStationUi::QtStationUi(Clock& clock) : clock_(clock) {
  timer_.setSingleShot(true);
  timer_.setTimerType(Qt::PreciseTimer);
  connect(&timer_, &QTimer::timeout, this, &QtStationUi::pump);
}

QtStationUi::~QtStationUi() { detach(); }

void QtStationUi::attach(MainWindow* window, StationDriver* driver) {
  window_ = window;
  driver_ = driver;
  notifier_ = new QSocketNotifier(driver->wake_fd(), QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, &QtStationUi::pump);
  // The driver also pumps inside the calls the widgets make (a command, an
  // edit), which may start or stop a timer without waking us: before the
  // loop waits, the timer is set for whatever is due next.
  if (QAbstractEventDispatcher* d = QAbstractEventDispatcher::instance())
    idleHook_ = connect(d, &QAbstractEventDispatcher::aboutToBlock, this, &QtStationUi::arm_timer);
  arm_timer();
}

void QtStationUi::detach() {
  disconnect(idleHook_);
  timer_.stop();
  delete notifier_;
  notifier_ = nullptr;
  driver_ = nullptr;
  // The boxes without an owner would outlive the window.
  for (QPointer<QMessageBox>& box : std::exchange(boxes_, {}))
    if (box) {
      box->disconnect(this);
      delete box.data();
    }
}

void QtStationUi::pump() {
  if (!driver_) return;
  // The descriptor stays readable while the pump runs: it is not watched
  // until the pump has returned (arm_timer watches it again).
  notifier_->setEnabled(false);
  if (driver_->pumping()) {
    // An event loop runs inside a pump (something a request or a command
    // did ran one): nothing reaches the window until it ends. Neither the
    // descriptor nor the timer is watched again before the outer pump has
    // returned, so the wait at least costs no processor time.
    if (!nestedLoopSeen_) qWarning("quorvel: an event loop runs inside the window loop; the station waits for it");
    nestedLoopSeen_ = true;
    return;
  }
  driver_->pump();
  arm_timer();
}

void QtStationUi::arm_timer() {
  if (!driver_ || driver_->pumping()) return;
  if (notifier_) notifier_->setEnabled(true);
  const std::optional<std::int64_t> due = driver_->next_timer_due_ms();
  // Set already for that time (a due time that has not moved stays set).
  if (due == armedDue_ && (timer_.isActive() || !due)) return;
  armedDue_ = due;
  if (!due) {
    timer_.stop();
    return;
  }
  const std::int64_t wait = std::clamp<std::int64_t>(*due - clock_.now_ms(), 0, 24LL * 3600 * 1000);
  timer_.start(static_cast<int>(wait));
}

// ---- panes ----

void QtStationUi::pane_append(Pane pane, Rgb colour, std::string_view text) {
  if (pane == Pane::Receive) {
    window_->receive_pane()->append_plain(colour_of(colour), from_cp1252(text));
  } else if (pane == Pane::Transmit) {
    window_->transmit_pane()->apply_edit(static_cast<int>(window_->transmit_pane()->queue_text().size()), 0, text,
                                         true);
  } else if (CallModeLayout* cm = window_->callmode_layout()) {
    cm->pane_append(pane, colour, text);
  }
}

void QtStationUi::pane_set_colour(Pane pane, Rgb colour) {
  if (pane == Pane::Receive)
    window_->receive_pane()->set_insertion_colour(colour_of(colour));
  else if (CallModeLayout* cm = window_->callmode_layout())
    cm->pane_set_colour(pane, colour);
}

void QtStationUi::pane_set_text(Pane pane, std::string_view text) {
  if (pane == Pane::Receive)
    window_->receive_pane()->set_plain(from_cp1252(text));
  else if (pane == Pane::Transmit)
    window_->transmit_pane()->set_whole_text(text);
  else if (CallModeLayout* cm = window_->callmode_layout())
    cm->pane_set_text(pane, text);
}

// ---- the TransmitPane mirror ----

void QtStationUi::transmit_remove_first() { window_->transmit_pane()->remove_first(); }

void QtStationUi::transmit_edit(int position, int length, std::string_view text, bool caretToEnd) {
  window_->transmit_pane()->apply_edit(position, length, text, caretToEnd);
}

void QtStationUi::transmit_set_text(std::string_view text) { window_->transmit_pane()->set_whole_text(text); }

void QtStationUi::focus_transmit_pane() {
  // Also while the window is not active (a dialog just closed): the pane has
  // the focus as soon as it is.
  window_->transmit_pane()->setFocus(Qt::OtherFocusReason);
}

// ---- pictures, menus, title ----

void QtStationUi::show_picture(int command, Picture picture) {
  if (PictureButton* b = window_->button(command)) {
    b->show_picture(picture);
    return;
  }
  if (CallModeLayout* cm = window_->callmode_layout()) cm->show_picture(command, picture);
}

void QtStationUi::set_menu_check(int command, bool checked) { window_->menus()->set_check(command, checked); }

void QtStationUi::set_title(std::string_view title) { window_->setWindowTitle(from_cp1252(title)); }

// ---- the desktop ----

void QtStationUi::message_box(std::string_view caption, std::string_view text, MessageIcon icon) {
  if (onMessageBox) {
    onMessageBox(caption, text, icon);
    return;
  }
  // Owned by the window once it shows; before (start-up), by none. Shown,
  // not run: the pump goes on at once.
  QMessageBox* box = show_message_box(window_->isVisible() ? window_ : nullptr, caption, text, icon);
  boxes_.emplace_back(box);
  connect(box, &QDialog::finished, this, [this, box] { box_closed(box); });
  connect(box, &QObject::destroyed, this, [this, box] { box_closed(box); });
}

bool QtStationUi::message_box_open() const {
  return std::any_of(boxes_.begin(), boxes_.end(), [](const QPointer<QMessageBox>& b) { return !b.isNull(); });
}

void QtStationUi::box_closed(QMessageBox* box) {
  const std::size_t before = boxes_.size();
  std::erase_if(boxes_, [box](const QPointer<QMessageBox>& b) { return b.isNull() || b.data() == box; });
  if (boxes_.size() != before && boxes_.empty()) emit messageBoxesClosed();
}

void QtStationUi::open_document(std::string_view path) {
  if (onOpenDocument)
    onOpenDocument(path);
  else
    open_document_with_desktop(path);
}

void QtStationUi::open_audio_settings() {
  if (onOpenAudioSettings)
    onOpenAudioSettings();
  else if (!start_audio_settings_program())
    message_box(kAudioSettingsCaption, kNoAudioSettingsText, MessageIcon::Information);
}

void QtStationUi::beep(int, int) {
  ++beeps_;
  QApplication::beep();
}

void QtStationUi::show_alert(int alertId, std::string_view text) {
  MainWindow* w = window_;
  open_alert(w, *driver_, alertId, text, [w] {
    if (w->transmit_pane()) w->transmit_pane()->setFocus();
  });
}

// ---- CallMode ----

void QtStationUi::set_callmode_layout(bool on) { window_->set_callmode_layout(on); }

void QtStationUi::heard_list_add(std::string_view entry) {
  if (CallModeLayout* cm = window_->callmode_layout()) cm->heard_list_add(entry);
}

void QtStationUi::heard_list_delete(int index) {
  if (CallModeLayout* cm = window_->callmode_layout()) cm->heard_list_delete(index);
}

void QtStationUi::heard_list_clear() {
  if (CallModeLayout* cm = window_->callmode_layout()) cm->heard_list_clear();
}

// ---- the rest ----

void QtStationUi::mouse_move() { window_->display()->restore_arrow_cursor(); }

void QtStationUi::quit(int exitCode) {
  if (onQuit) onQuit(exitCode);
}

void QtStationUi::display_tick() { window_->display()->tick(); }

}  // namespace quorvel
