#include "station/station.h"

#include <algorithm>

#include "callmode/callmode.h"
#include "modem/speed.h"
#include "receiver/deep_receiver.h"
#include "station/help_commands.h"
#include "transmitter/txrx.h"

namespace quorvel {

const char* picture_name(Picture p) {
  switch (p) {
    case Picture::TxOff: return "IMG_BITMAP_TX_OFF";
    case Picture::TxOn: return "IMG_BITMAP_TX_ON";
    case Picture::RxOff: return "IMG_BITMAP_RX_OFF";
    case Picture::RxOn: return "IMG_BITMAP_RX_ON";
    case Picture::PauseOff: return "IMG_BITMAP_PAUSE_OFF";
    case Picture::PauseOn: return "IMG_BITMAP_PAUSE_ON";
    case Picture::QtcOff: return "IMG_BITMAP_QTC_OFF";
    case Picture::QtcOn: return "IMG_BITMAP_QTC_ON";
    case Picture::QthOff: return "IMG_BITMAP_QTH_OFF";
    case Picture::QthOn: return "IMG_BITMAP_QTH_ON";
    case Picture::SelcalOff: return "IMG_BITMAP_SELCAL_OFF";
    case Picture::SelcalOn: return "IMG_BITMAP_SELCAL_ON";
    case Picture::SelcalGreen: return "IMG_BITMAP_SELCAL_GREEN";
    case Picture::CqOff: return "IMG_BITMAP_CQCQCQ_OFF";
    case Picture::CqOn: return "IMG_BITMAP_CQCQCQ_ON";
    case Picture::SoundOff: return "IMG_BITMAP_SOUND_OFF";
    case Picture::SoundOn: return "IMG_BITMAP_SOUND_ON";
    case Picture::MsgRxOff: return "IMG_BITMAP_MSGRX_OFF";
    case Picture::MsgRxOn: return "IMG_BITMAP_MSGRX_ON";
  }
  return "";
}

Station::Station(StationPorts ports)
    : ports_(std::move(ports)), clock_(ports_.clock ? ports_.clock : &systemClock_), ui_(*clock_) {
  // The queue never reallocates in the tone generator: removing the first
  // character of a std::string shifts it in place.
  transmitQueue.text.reserve(1 << 16);
  // Every decoded character goes on to the selective-calling layer.
  receiver.charTap = &Station::received_char;
  receiver.charTapUser = this;
}

void Station::received_char(void* station, int c) {
  auto& s = *static_cast<Station*>(station);
  if (s.charObserver_) s.charObserver_(s.charObserverUser_, c);
  on_received_char(s, c);
}

void Station::set_char_observer(void (*observer)(void* user, int c), void* user) {
  charObserver_ = observer;
  charObserverUser_ = user;
}

Station::~Station() = default;

bool Station::command(int id) {
  switch (id) {
    case kCmdTx: start_transmit(*this); return true;
    case kCmdRx: start_receive(*this); return true;
    case kCmdPause: pause_link(*this); return true;
    default: break;
  }
  return handle_speed_command(*this, id) || handle_option_command(*this, id) || handle_callmode_command(*this, id) ||
         handle_help_command(*this, id) || handle_receiver_command(*this, id);
}

void Station::timer_tick(Timer timer) {
  if (handle_callmode_timer(*this, timer)) return;
}

void Station::transmit_type(std::string_view text) {
  std::lock_guard lock(mutex);
  transmitQueue.text.append(text);
}

void Station::transmit_edit(int widgetPosition, int length, std::string_view text, bool mirror) {
  std::lock_guard lock(mutex);
  auto& q = transmitQueue.text;
  // The widget still shows characters the tone generator already took; they
  // sit at its start, so its positions are ahead of the queue's by that count.
  const int pending = transmitQueue.pendingRemovals.load();
  int start = widgetPosition - pending;
  int end = widgetPosition + std::max(length, 0) - pending;
  start = std::clamp(start, 0, static_cast<int>(q.size()));
  end = std::clamp(end, start, static_cast<int>(q.size()));
  q.replace(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start), text);
  if (mirror) ui_.transmit_edit(start, end - start, text, false);
}

void Station::transmit_removal_applied() {
  if (transmitQueue.pendingRemovals.load() > 0) transmitQueue.pendingRemovals.fetch_sub(1);
}

void Station::transmit_insert_at_caret(std::string_view text) {
  std::lock_guard lock(mutex);
  auto& q = transmitQueue.text;
  const int caret = transmitQueue.caret.load();
  const int size = static_cast<int>(q.size());
  int position = size;
  if (caret >= 0) position = std::clamp(caret - transmitQueue.pendingRemovals.load(), 0, size);
  q.insert(static_cast<std::size_t>(position), text);
  // The widget's caret follows the inserted text.
  ui_.transmit_edit(position, 0, text, false);
}

std::string Station::transmit_text() {
  std::lock_guard lock(mutex);
  return transmitQueue.text;
}

int Station::input_callback(const float* input, unsigned long frames) {
  return process_input_buffer(*this, input, frames);
}

int Station::output_callback(float* output, unsigned long frames) { return fill_output_buffer(*this, output, frames); }

bool handle_speed_command(Station& s, int command) {
  const std::optional<Speed> speed = Speed::from_command(command);
  if (!speed) return false;
  s.mode.speedFactor.store(speed->factor());
  check_menu_entry(s, command);
  return true;
}

void check_menu_entry(Station& s, int chosen) {
  for_each_in_check_group(chosen, [&s](int id, bool checked) { s.ui().set_menu_check(id, checked); });
}

}  // namespace quorvel
