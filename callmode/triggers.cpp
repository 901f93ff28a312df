// Trigger commands and automatic replies: signal report, speed change,
// version, location, station message, relays, alert, wake-up and received
// message files.
#include "callmode/triggers.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>

#include "callmode/callmode.h"
#include "callmode/callmode_internal.h"
#include "modem/mode_parameters.h"
#include "modem/speed.h"
#include "common/file_write.h"
#include "callmode/callmode_services.h"
#include "callmode/callmode_state.h"
#include "common/clock.h"
#include "common/ui_queue.h"

namespace quorvel {

using namespace callmode_detail;

namespace callmode_detail {

int copy_own_callsign(CallModeServices& s, char* out, std::size_t size) {
  const std::string call = s.operator_text(OperatorText::Callsign);
  const std::size_t n = std::min(call.size(), size - 1);
  std::memcpy(out, call.data(), n);
  out[n] = 0;
  // A callsign never holds a NUL; if it did, it would end there.
  return static_cast<int>(std::strlen(out));
}

int reply_delay(CallModeServices& s, int base) {
  const int own = s.own_check();
  return (static_cast<int>(s.callmode_state().senderCheck) + own) * 10 + base;
}


bool safe_message_name(std::string_view name) {
  // The name keeps its brackets, so the file name is never "." or "..".
  if (name.size() < 2 || name.front() != '[' || name.back() != ']') return false;
  // Name, ".txt" and the terminating NUL must fit in lastFileName.
  if (name.size() + 4 + 1 > static_cast<std::size_t>(CallModeState::kFileNameSize)) return false;
  for (unsigned char b : name) {
    if (b == '/' || b == '\\' || b == ':') return false;  // no way out of the working folder
    if (b < 32 || b == 127) return false;                 // no control characters
  }
  return true;
}

}  // namespace callmode_detail

void queue_reply(CallModeServices& s, std::string_view text, int delayMs) {
  s.ui().stop_timer(Timer::Reply);
  s.transmit_append(text);
  s.ui().start_timer(Timer::Reply, delayMs);
}

namespace {

std::string_view sender(const SentenceView& v) { return std::string_view(v.cm.senderCall.data()); }

// T: the text after the Trigger.
std::string_view text_after_trigger(const SentenceView& v) { return v.rest(v.cm.lastTokenPos + v.own_length() + 1); }

void copy_operator_text(CallModeServices& s, OperatorText which, char* out, std::size_t size) {
  const std::string t = s.operator_text(which);
  const std::size_t n = std::min(t.size(), size - 1);
  std::memcpy(out, t.data(), n);
  out[n] = 0;
}

void speed_change(const SentenceView& v, bool faster) {
  CallModeServices& s = v.station;
  // An unknown factor counts as the fastest speed.
  const std::optional<Speed> current = Speed::from_factor(s.speed_factor());
  const Speed from = current.value_or(Speed{});
  const Speed next = faster ? from.faster() : from.slower();
  // At either end the speed and its check marks stay as they are.
  if (next != current) s.change_speed(next.command());
  queue_reply(s, v.compose(sender(v), " ", next.label()), reply_delay(s, 500));
  v.print(text_after_trigger(v));
}

void raise_alert(const SentenceView& v) {
  CallModeServices& s = v.station;
  CallModeState& cm = v.cm;
  const std::string_view t = text_after_trigger(v);
  v.print(t);
  const std::size_t n = std::min<std::size_t>(t.size(), CallModeState::kAlertTextSize - 1);
  if (n > 0) std::memcpy(cm.alertText.data(), t.data(), n);
  cm.alertText[n] = 0;
  s.ui().beep(800, 1500);
  int id;
  {
    std::lock_guard lock(cm.lock);
    id = cm.nextAlertId++;
    CallModeState::PendingAlert a{id, {}};
    a.senderCall = cm.senderCall;
    cm.pendingAlerts.push_back(a);
  }
  // The dialog is shown by the window; its closing comes back through
  // alert_closed, which acknowledges.
  s.ui().show_alert(id, std::string_view(cm.alertText.data(), n));
}

}  // namespace

void trigger_wake_up(const SentenceView& v) {
  CallModeServices& s = v.station;
  // The button handler sees the Sleep state and switches to Active.
  v.cm.active.store(false);
  callmode_button(s);
  v.cm.active.store(true);
  queue_reply(s, v.compose(sender(v), " ", "Active"), reply_delay(s, 500));
  v.print(text_after_trigger(v));
}

void trigger_command(const SentenceView& v, char trigger) {
  CallModeServices& s = v.station;
  const std::string_view t = text_after_trigger(v);
  switch (trigger) {
    case '?':
      queue_reply(s, v.compose(sender(v), v.cm.snrText.data()), reply_delay(s, 500));
      v.print(t);
      return;
    case '>':
    case '<': speed_change(v, trigger == '>'); return;
    case '^':
      queue_reply(s, v.compose(sender(v), kVersionText), reply_delay(s, 500));
      v.print(t);
      return;
    case '@':
    case '&': {
      char message[256];
      copy_operator_text(s, trigger == '@' ? OperatorText::QthMessage : OperatorText::QtcMessage, message,
                        sizeof message);
      queue_reply(s, v.compose(sender(v), " ", message), reply_delay(s, 500));
      v.print(t);
      return;
    }
    case '!':  // relay: forwarded unchanged, not printed
      queue_reply(s, t, reply_delay(s, 500));
      return;
    case '~':  // delayed relay
      queue_reply(s, t, reply_delay(s, 12000));
      return;
    case '|': raise_alert(v); return;
    default: return;
  }
}

void trigger_file(const SentenceView& v, int namePos, bool allStations) {
  CallModeServices& s = v.station;
  CallModeState& cm = v.cm;
  if (v.at(namePos) != '[') return;  // no name: the sentence is dropped
  const std::string_view fromBracket = v.rest(namePos);
  const std::size_t close = fromBracket.substr(0, 256).find(']');
  if (close != std::string_view::npos) {
    const std::string_view name = fromBracket.substr(0, close + 1);
    const std::string_view message = fromBracket.substr(close + 1);
    if (safe_message_name(name)) {
      const std::string fileName = std::string(name) + ".txt";
      const std::filesystem::path path = s.working_folder() / fileName;
      // One whole record or none: a disk that fills leaves no cut record.
      if (append_whole(path, message, allStations ? "\n" : "\r\n")) {
        {
          std::lock_guard lock(cm.lock);
          std::snprintf(cm.lastFileName.data(), cm.lastFileName.size(), "%s", fileName.c_str());
        }
        cm.fileFlag.store(true);
      }
    }
  }
  queue_reply(s, v.compose(sender(v), " ack"), reply_delay(s, 500));
  msg_rx_program_click(s);
  v.print(fromBracket);
  s.ui().pane_append(Pane::RxFile, kKeepColour, v.compose(fromBracket, "\n"));
}

// ---- the ALERT dialog closed: acknowledge ----

void alert_closed(CallModeServices& s, int alertId) {
  CallModeState& cm = s.callmode_state();
  char call[CallModeState::kSenderCallSize] = {};
  {
    std::lock_guard lock(cm.lock);
    auto it = std::find_if(cm.pendingAlerts.begin(), cm.pendingAlerts.end(),
                           [&](const CallModeState::PendingAlert& a) { return a.id == alertId; });
    if (it == cm.pendingAlerts.end()) return;  // unknown or already acknowledged
    std::memcpy(call, it->senderCall.data(), sizeof call);
    cm.pendingAlerts.erase(it);
  }
  call[sizeof call - 1] = 0;
  s.ui().stop_timer(Timer::Reply);
  char ack[64];
  std::snprintf(ack, sizeof ack, "%s %s", call, "Alert ack");
  // Unlike the other replies it joins whatever the operator typed meanwhile,
  // at the insertion point.
  s.transmit_insert_at_caret(ack);
  std::minstd_rand random(static_cast<std::minstd_rand::result_type>(s.clock().epoch_seconds()));
  const auto r = random();
  s.ui().start_timer(Timer::Reply, 1000 + static_cast<int>(r % 1000));
}

}  // namespace quorvel
