/*
 * Connects the audio threads to the window thread for one station. The input thread's decided
 * characters go through a ring, and the output thread takes its text from the TransmitQueue. On
 * the window thread, process_audio_events turns both into pane requests and the selective-calling
 * layer's receive step. Menu commands go first to TX, RX and Pause, then to a chain of handlers in
 * which the first to claim an id ends the search. Every edit of the TransmitPane goes through
 * TransmitQueue::edit, and its mirror request is made only after the removals of characters taken
 * before it.
 */
#include "station/station.h"

#include <algorithm>

#include "callmode/callmode.h"
#include "common/audio_callback_scope.h"
#include "modem/speed.h"
#include "receiver/deep_receiver.h"
#include "station/help_commands.h"
#include "station/txrx.h"

namespace quorvel {

// Gives the resource name of each Picture; a value outside the listed cases falls out of the
// switch and gets the empty string.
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

// The members are built in the order they are declared. transmitQueue's report function calls
// report_taken on this station. clock_ is the port's clock when one is given, or else the
// station's own SystemClock, and ui_ is then built on it.
Station::Station(StationPorts ports)
    : transmitQueue([this](char ch) { report_taken(ch); }),
      ports_(std::move(ports)),
      clock_(ports_.clock ? ports_.clock : &systemClock_),
      ui_(*clock_) {
  // The receiver reads the station's mode and options and reports here.
  receiver.connect(mode, options, callMode.active, *this);
}

// The squelch counts as open when signalLevel is at or below SquelchLevel. A zero with the squelch
// closed is dropped. A zero with it open still enters the ring so the pane takes the colour. When
// the 4096-slot ring is full, the character is counted as lost and the window is not notified.
void Station::char_decided(int c, int signalLevel, float snrReading) {
  const bool shown = signalLevel <= receiver.SquelchLevel.load();
  if (c == 0 && !shown) return;
  // Every character, whether the squelch is open or not.
  if (c != 0 && charObserver_) charObserver_(charObserverUser_, c);
  if (receivedChars_.push({{c, signalLevel, snrReading}, shown}))
    ui_.notify();
  else
    lostReceivedChars_.fetch_add(1);
}

// Runs from the queue's report, in taken order. It removes the first character of the widget's
// mirror. When sound is off, it echoes the character in red or black, except for CR (13) and
// backspace (8).
void Station::report_taken(char ch) {
  ui_.transmit_remove_first();
  const auto c = static_cast<std::uint8_t>(ch);
  if (!callMode.soundOn.load() && c != 13 && c != 8) {
    const Rgb colour = options.textColour.load() ? kEchoRed : kBlack;
    ui_.pane_append(Pane::Receive, colour, std::string_view(&ch, 1));
    ui_.mouse_move();
  }
  ui_.mouse_move();
}

std::size_t Station::process_audio_events() {
  // The characters sent, then the end of the text: the removals come
  // before the RX click, as the tone generator made them.
  transmitQueue.collect();
  // The exchange clears the flag, so however often take_char set it, one ended text gives one RX
  // click, after the removals.
  if (textEnded_.exchange(false)) ui_.post_click(kCmdRx);
  std::size_t n = 0;
  while (const auto decided = receivedChars_.pop()) {
    const int c = decided->received.c;
    if (decided->shown) {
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
    // A zero only sets the pane colour; it is neither passed on nor counted.
    if (c == 0) continue;
    on_received_char(*this, decided->received);
    ++n;
  }
  return n;
}

void Station::set_char_observer(void (*observer)(void* user, int c), void* user) {
  charObserver_ = observer;
  charObserverUser_ = user;
}

Station::~Station() = default;

// Ids not handled here go through the handlers in turn; the result is false only when none of them
// claims the id.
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
  transmitQueue.edit(
      [&](std::string& q, int) {
        q.append(text);
        return 0;
      },
      [](int) {});
}

void Station::transmit_edit(int widgetPosition, int length, std::string_view text, bool mirror) {
  transmitQueue.edit(
      [&](std::string& q, int pending) {
        // The widget still shows characters the tone generator already took;
        // they sit at its start, so its positions are ahead of the queue's
        // by that count.
        int start = widgetPosition - pending;
        // Example: pending 2, widgetPosition 5, length 3 gives the queue range from 3 to 6. A
        // negative length counts as 0.
        int end = widgetPosition + std::max(length, 0) - pending;
        // A start that falls among the characters already taken becomes 0. Positions past the end
        // stop at the queue's size, and end never comes before start.
        start = std::clamp(start, 0, static_cast<int>(q.size()));
        end = std::clamp(end, start, static_cast<int>(q.size()));
        q.replace(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start), text);
        return std::pair{start, end - start};
      },
      [&](std::pair<int, int> replaced) {
        // The mirror gets the range as corrected and clamped, not the widget's own positions.
        if (mirror) ui_.transmit_edit(replaced.first, replaced.second, text, false);
      });
}

void Station::transmit_removal_applied() { transmitQueue.removal_applied(); }

bool Station::transmit_queue_empty() { return transmitQueue.empty(); }

void Station::transmit_append(std::string_view text) {
  transmitQueue.edit(
      [&](std::string& q, int) {
        // The old size is where the appended text begins; the mirror inserts it there.
        const int position = static_cast<int>(q.size());
        q.append(text);
        return position;
      },
      [&](int position) { ui_.transmit_edit(position, 0, text, true); });
}

void Station::transmit_replace(std::string_view text) {
  transmitQueue.edit(
      [&](std::string& q, int) {
        const int oldLength = static_cast<int>(q.size());
        q.assign(text);
        // With the old length, the widget replaces its whole content from 0.
        return oldLength;
      },
      [&](int oldLength) { ui_.transmit_edit(0, oldLength, text, true); });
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
  // The caret is read once, outside the edit, so a repeated change uses the same value. Example:
  // caret 7, pending 3 and size 10 insert at 4; caret -1 appends.
  const int caret = transmitQueue.caret.load();
  transmitQueue.edit(
      [&](std::string& q, int pending) {
        const int size = static_cast<int>(q.size());
        int position = size;
        if (caret >= 0) position = std::clamp(caret - pending, 0, size);
        q.insert(static_cast<std::size_t>(position), text);
        return position;
      },
      // The widget's caret follows the inserted text.
      [&](int position) { ui_.transmit_edit(position, 0, text, false); });
}

std::string Station::transmit_text() { return transmitQueue.text(); }

int Station::input_callback(const float* input, unsigned long frames) {
  const AudioCallbackScope scope;
  return process_input_buffer(receiver, input, frames);
}

int Station::output_callback(float* output, unsigned long frames) {
  const AudioCallbackScope scope;
  // The transmitting flag is read once for each buffer.
  return fill_output_buffer(tone, *this, mode, txrx.transmitting.load(), output, frames);
}

int Station::take_char() {
  const int ch = transmitQueue.take();
  // A character was taken, so the window is woken to collect it, report its removal and echo it.
  if (ch >= 0) {
    ui_.notify();  // the window reports it
    return ch;
  }
  // Text beyond what was published (a window stalled for minutes) is taken
  // at a later boundary once the window has published it; the last tone
  // holds meanwhile, as at the end of the text.
  if (ch == TransmitQueue::kEmpty) textEnded_.store(true);
  ui_.notify();
  return kTextEnded;
}

bool handle_receiver_command(Station& s, int command) {
  if (command != kCmdDeepReceiver) return false;
  // The result toggles: Deep becomes Standard, and any other receiver becomes Deep. The check mark
  // follows the new choice.
  const bool deep = selected_receiver(s.receiver) != ReceiverKind::Deep;
  select_receiver(s.receiver, deep ? ReceiverKind::Deep : ReceiverKind::Standard);
  s.ui().set_menu_check(kCmdDeepReceiver, deep);
  return true;
}

bool handle_speed_command(Station& s, int command) {
  const std::optional<Speed> speed = Speed::from_command(command);
  // from_command gives no value for an id that is not a speed command, so other commands pass
  // through unchanged.
  if (!speed) return false;
  s.mode.speedFactor.store(speed->factor());
  check_menu_entry(s.ui(), command);
  return true;
}

}  // namespace quorvel
