// Call-mode controls and timers: CallMode on/off, Active/Sleep, CQ call,
// beacon, received-message button, QTC and QTH buttons, the CallMode menu
// entries and the clock, reply, beacon and flash timers.
#include <cstdio>
#include <filesystem>
#include <initializer_list>
#include <string>

#include "callmode/callmode.h"
#include "callmode/callmode_internal.h"
#include "callmode/callmode_services.h"
#include "callmode/callmode_state.h"
#include "common/clock.h"
#include "common/ui_queue.h"

namespace quorvel {

using namespace callmode_detail;

namespace {

bool channel_clear(CallModeServices& s) { return s.signal_level() > s.squelch_level(); }

// Empties the HeardList and asks for the layout under the list's lock, so
// that the window sees every later addition after the layout request.
void reset_heard_list_for_layout(CallModeServices& s, bool on) {
  CallModeState& cm = s.callmode_state();
  std::lock_guard lock(cm.lock);
  cm.heardCount = 1;
  cm.heardSelected = -1;
  s.ui().set_callmode_layout(on);
}

void switch_callmode(CallModeServices& s) {
  CallModeState& cm = s.callmode_state();
  if (!cm.callModeOn.load()) {
    s.ui().set_menu_check(kCmdCallModeOnOff, true);
    // The narrow TransmitPane replaces the old one, which takes its text along.
    s.transmit_replace("");
    // The new list and the layout that shows it come first, together: a
    // sender heard from now on (once the flags are up) is added after both.
    reset_heard_list_for_layout(s, true);
    cm.callModeOn.store(true);
    cm.active.store(true);
    s.ui().show_picture(kCmdCallMode, Picture::SelcalOn);
    s.ui().show_picture(kCmdCq, Picture::CqOff);
    s.ui().show_picture(kCmdSound, Picture::SoundOff);
    s.ui().show_picture(kCmdMsgRx, Picture::MsgRxOff);
    s.ui().focus_transmit_pane();
    return;
  }
  for (auto* flag : {&cm.callModeOn, &cm.active, &cm.soundOn, &cm.cqCalling, &cm.fileFlag, &cm.headerOpen})
    flag->store(false);
  s.ui().stop_timer(Timer::Beacon);
  s.ui().set_menu_check(kCmdCallModeOnOff, false);
  // A pending reply is lost with the old pane; the ReplyTimer keeps running.
  s.transmit_replace("");
  reset_heard_list_for_layout(s, false);
  s.ui().focus_transmit_pane();
}

void cq_button(CallModeServices& s) {
  CallModeState& cm = s.callmode_state();
  if (!cm.active.load()) return;
  if (cm.cqCalling.load()) {
    cm.cqCalling.store(false);
    s.ui().show_picture(kCmdCq, Picture::CqOff);
    return;
  }
  cm.cqCalling.store(true);
  s.ui().show_picture(kCmdCq, Picture::CqOn);
  char call[80];
  copy_own_callsign(s, call, sizeof call);
  char text[96];
  std::snprintf(text, sizeof text, "cqcqcq de %s", call);
  s.transmit_replace(text);
  s.ui().focus_transmit_pane();
  s.ui().post_click(kCmdTx);
}

void sound_button(CallModeServices& s) {
  CallModeState& cm = s.callmode_state();
  if (!cm.active.load()) return;
  if (cm.soundOn.load()) {
    cm.soundOn.store(false);
    s.ui().show_picture(kCmdSound, Picture::SoundOff);
    s.ui().stop_timer(Timer::Beacon);
    return;
  }
  cm.soundOn.store(true);
  s.ui().focus_transmit_pane();
  s.ui().show_picture(kCmdSound, Picture::SoundOn);
  s.ui().post_click(kCmdTx);  // an immediate beacon
  s.ui().start_timer(Timer::Beacon, cm.soundInterval.load());
}

// The operator's click on the MsgRxButton. Only this path opens a file.
void msg_rx_button(CallModeServices& s) {
  CallModeState& cm = s.callmode_state();
  if (!cm.active.load()) return;
  if (cm.fileFlag.load()) {
    cm.fileFlag.store(false);
    s.ui().show_picture(kCmdMsgRx, Picture::MsgRxOn);
    return;
  }
  cm.fileFlag.store(true);
  s.ui().show_picture(kCmdMsgRx, Picture::MsgRxOff);
  std::string name;
  {
    std::lock_guard lock(cm.lock);
    name = cm.lastFileName.data();
  }
  s.ui().open_document((s.working_folder() / name).string());
}

void insert_profile_message(CallModeServices& s, int button) {
  const bool qtc = button == kCmdQtc;
  s.ui().show_picture(button, qtc ? Picture::QtcOn : Picture::QthOn);
  s.ui().start_timer(Timer::Flash, 100);
  std::string text = " ";
  text += s.operator_text(qtc ? OperatorText::QtcMessage : OperatorText::QthMessage);
  s.transmit_insert_at_caret(text);
  s.ui().focus_transmit_pane();
}

void clock_tick(CallModeServices& s) {
  if (!s.ten_minute_timestamp()) return;
  const LocalTime t = s.clock().local_time();
  if (t.minute % 10 != 0 || t.second != 0) return;
  const Rgb colour = s.text_colour() ? kStampGrey : kBlack;
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "[Local time %02d:%02d]\n", t.hour, t.minute);
  s.ui().pane_append(Pane::Receive, kKeepColour, "\n");
  s.ui().pane_append(Pane::Receive, colour, stamp);
  s.ui().mouse_move();
}

void reply_tick(CallModeServices& s) {
  CallModeState& cm = s.callmode_state();
  if (channel_clear(s)) {
    s.ui().post_click(kCmdTx);
    s.ui().stop_timer(Timer::Reply);
    return;
  }
  // Busy: after eleven busy ticks the reply is given up.
  if (cm.busyCount.fetch_add(1) >= 10) {
    cm.busyCount.store(0);
    s.ui().stop_timer(Timer::Reply);
    s.transmit_replace("");
  }
}

}  // namespace

namespace callmode_detail {

void msg_rx_program_click(CallModeServices& s) {
  CallModeState& cm = s.callmode_state();
  if (!cm.active.load()) return;
  // A fresh message turns the picture ON; the operator's next click opens
  // it. With no fresh message the program's click changes nothing: received
  // files are opened only by the operator.
  if (cm.fileFlag.load()) {
    cm.fileFlag.store(false);
    s.ui().show_picture(kCmdMsgRx, Picture::MsgRxOn);
  }
}

}  // namespace callmode_detail

void callmode_button(CallModeServices& s) {
  CallModeState& cm = s.callmode_state();
  if (!cm.callModeOn.load()) return;  // the button exists only in CallMode
  if (cm.active.load()) {
    cm.active.store(false);
    s.ui().show_picture(kCmdCallMode, Picture::SelcalOff);
    s.ui().show_picture(kCmdCq, Picture::CqOff);
    s.ui().show_picture(kCmdSound, Picture::SoundOff);
    s.ui().show_picture(kCmdMsgRx, Picture::MsgRxOff);
    s.ui().stop_timer(Timer::Beacon);
    for (auto* flag : {&cm.soundOn, &cm.cqCalling, &cm.fileFlag, &cm.headerOpen}) flag->store(false);
    return;
  }
  s.ui().show_picture(kCmdCallMode, Picture::SelcalOn);
  cm.active.store(true);
}

bool handle_callmode_command(CallModeServices& s, int command) {
  CallModeState& cm = s.callmode_state();
  switch (command) {
    case kCmdHeardLogOpen: open_heard_log(s); return true;
    case kCmdHeardLogRename: rename_heard_log(s); return true;
    case kCmdCallModeOnOff: switch_callmode(s); return true;
    case kCmdCallMode: callmode_button(s); return true;
    case kCmdCq: cq_button(s); return true;
    case kCmdSound: sound_button(s); return true;
    case kCmdMsgRx: msg_rx_button(s); return true;
    case kCmdQtc:
    case kCmdQth: insert_profile_message(s, command); return true;
    case kCmdCqPrint: {
      const bool on = !cm.cqPrint.load();
      cm.cqPrint.store(on);
      s.ui().set_menu_check(kCmdCqPrint, on);
      return true;
    }
    case kCmdSound1:
    case kCmdSound10:
    case kCmdSound30:
      cm.soundInterval.store(command == kCmdSound1 ? 60000 : command == kCmdSound10 ? 600000 : 1800000);
      check_menu_entry(s.ui(), command);
      return true;
    default: return false;
  }
}

bool handle_callmode_timer(CallModeServices& s, Timer timer) {
  switch (timer) {
    case Timer::Clock: clock_tick(s); return true;
    case Timer::Reply: reply_tick(s); return true;
    case Timer::Beacon:
      if (channel_clear(s)) s.ui().post_click(kCmdTx);
      return true;
    case Timer::Flash:
      s.ui().stop_timer(Timer::Flash);
      s.ui().show_picture(kCmdQtc, Picture::QtcOff);
      s.ui().show_picture(kCmdQth, Picture::QthOff);
      return true;
    default: return false;
  }
}

}  // namespace quorvel
