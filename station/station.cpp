#include "station/station.h"

#include <algorithm>

#include "callmode/callmode.h"
#include "common/audio_callback_scope.h"
#include "modem/speed.h"
#include "receiver/deep_receiver.h"
#include "station/help_commands.h"
#include "station/txrx.h"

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
  // The receiver reads the station's mode and options and reports here.
  receiver.connect(mode, options, callMode.active, *this);
}

void Station::char_decided(int c, int signalLevel, float snrReading) {
  if (signalLevel <= receiver.SquelchLevel.load()) {
    const Rgb colour = options.textColour.load() ? kReceivedGreen : kBlack;
    const char ch = static_cast<char>(c);
    // While Active, the ReceivePane shows only what the selective-calling
    // layer writes there: it gets the colour, no character.
    if (c != 0 && !callMode.active.load())
      ui_.pane_append(Pane::Receive, colour, std::string_view(&ch, 1));
    else
      ui_.pane_set_colour(Pane::Receive, colour);
    ui_.mouse_move();
    // The MonitorPane exists only while CallMode is on; it never gets a
    // backspace.
    if (c != 0 && c != 8 && callMode.callModeOn.load())
      ui_.pane_append(Pane::Monitor, kKeepColour, std::string_view(&ch, 1));
  }
  if (c == 0) return;
  // Every character, whether the squelch is open or not.
  if (charObserver_) charObserver_(charObserverUser_, c);
  if (receivedChars_.push({c, signalLevel, snrReading}))
    ui_.notify();
  else
    lostReceivedChars_.fetch_add(1);
}

std::size_t Station::process_received_chars() {
  std::size_t n = 0;
  while (const auto received = receivedChars_.pop()) {
    on_received_char(*this, *received);
    ++n;
  }
  return n;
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

bool Station::transmit_queue_empty() {
  std::lock_guard lock(mutex);
  return transmitQueue.text.empty();
}

void Station::transmit_append(std::string_view text) {
  std::lock_guard lock(mutex);
  auto& q = transmitQueue.text;
  const int position = static_cast<int>(q.size());
  q.append(text);
  ui_.transmit_edit(position, 0, text, true);
}

void Station::transmit_replace(std::string_view text) {
  std::lock_guard lock(mutex);
  auto& q = transmitQueue.text;
  const int oldLength = static_cast<int>(q.size());
  q.assign(text);
  ui_.transmit_edit(0, oldLength, text, true);
}

std::string Station::operator_text(OperatorText which) {
  std::lock_guard lock(mutex);
  switch (which) {
    case OperatorText::Callsign: return setup.profile.callsign;
    case OperatorText::QtcMessage: return setup.profile.qtcMessage;
    case OperatorText::QthMessage: return setup.profile.qthMessage;
  }
  return {};
}

int Station::own_check() {
  std::lock_guard lock(mutex);  // the transmit command refreshes it under this lock
  return callMode.ownCheck;
}

void Station::change_speed(int speedCommand) { handle_speed_command(*this, speedCommand); }

void Station::alert_closed(int alertId) { quorvel::alert_closed(*this, alertId); }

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
  const AudioCallbackScope scope;
  return process_input_buffer(receiver, input, frames);
}

int Station::output_callback(float* output, unsigned long frames) {
  const AudioCallbackScope scope;
  return fill_output_buffer(tone, *this, mode, txrx.transmitting.load(), output, frames);
}

int Station::take_char() {
  std::lock_guard lock(mutex);
  auto& queue = transmitQueue.text;
  if (queue.empty()) {
    ui_.post_click(kCmdRx);
    return kTextEnded;
  }
  const auto ch = static_cast<std::uint8_t>(queue.front());
  queue.erase(0, 1);
  transmitQueue.pendingRemovals.fetch_add(1);
  ui_.transmit_remove_first();
  if (!callMode.soundOn.load() && ch != 13 && ch != 8) {
    const char c = static_cast<char>(ch);
    const Rgb colour = options.textColour.load() ? kEchoRed : kBlack;
    ui_.pane_append(Pane::Receive, colour, std::string_view(&c, 1));
    ui_.mouse_move();
  }
  ui_.mouse_move();
  return ch;
}

bool handle_receiver_command(Station& s, int command) {
  if (command != kCmdDeepReceiver) return false;
  const bool deep = selected_receiver(s.receiver) != ReceiverKind::Deep;
  select_receiver(s.receiver, deep ? ReceiverKind::Deep : ReceiverKind::Standard);
  s.ui().set_menu_check(kCmdDeepReceiver, deep);
  return true;
}

bool handle_speed_command(Station& s, int command) {
  const std::optional<Speed> speed = Speed::from_command(command);
  if (!speed) return false;
  s.mode.speedFactor.store(speed->factor());
  check_menu_entry(s.ui(), command);
  return true;
}

}  // namespace quorvel
