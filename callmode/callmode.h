// The selective-calling layer: receive step, sentence handling, triggers and
// replies, heard list and log, call-mode controls and timers.
#pragma once

#include <string_view>

#include "common/ui_types.h"

namespace quorvel {

class CallModeServices;

// ---- receive step (window thread) ----

// A decoded character with the receiver's signal level and SNR reading at
// the moment it was decided.
struct ReceivedChar {
  int c = 0;
  int signalLevel = 0;
  float snrReading = 0.0f;
};

// Called once for every decoded character (non-zero, after the receiver's
// character filter), whether the squelch was open or not, in the order the
// receiver decided them. The receiver hands them over through the station's
// ring on the input audio thread; the station's driver calls this on the
// window thread, so that heard-log records, received files and replies are
// never made on an audio thread.
void on_received_char(CallModeServices& station, const ReceivedChar& received);
// The same with the receiver's present readings (a test feeding text).
void on_received_char(CallModeServices& station, int c);
// The end of a captured sentence: token location, dispatch, closing steps.
void end_sentence(CallModeServices& station);
// Logs and lists the sender of the header just accepted (Active only).
void record_heard(CallModeServices& station);

// Stops the ReplyTimer, appends `text` to the transmit queue and starts the
// ReplyTimer with `delayMs`. Any thread.
void queue_reply(CallModeServices& station, std::string_view text, int delayMs);

// ---- window thread ----

// Commands of the selective-calling layer (201, 202, 314 to 319, 322 to
// 326). Returns false for any other command.
bool handle_callmode_command(CallModeServices& station, int command);
// Window timers 0 (clock), 1 (reply), 2 (beacon) and 4 (flash). Returns
// false for any other timer.
bool handle_callmode_timer(CallModeServices& station, Timer timer);
// The CallModeButton handler (Active/Sleep switch). The wake-up trigger
// calls it directly from the receive step.
void callmode_button(CallModeServices& station);
// The operator closed the ALERT dialog `alertId`: the acknowledgement is
// queued. Unknown or already acknowledged ids do nothing.
void alert_closed(CallModeServices& station, int alertId);
// The operator picked HeardList entry `index`: its text replaces the
// TransmitPane text. Out-of-range indexes do nothing.
void select_heard(CallModeServices& station, int index);
// The same for an entry given by its text (it must be in the list).
void select_heard(CallModeServices& station, std::string_view entry);
// A help request (F1) in the main window: while Active, the selected
// HeardList entry replaces the TransmitPane text.
void heard_help_request(CallModeServices& station);

}  // namespace quorvel
