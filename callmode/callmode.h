// The selective-calling layer: receive step, sentence handling, triggers and
// replies, heard list and log, call-mode controls and timers.
#pragma once

#include <string_view>

#include "common/ui_types.h"

namespace quorvel {

class Station;

// ---- receive step (input audio thread) ----

// Called by the receiver, on the input audio thread, once for every decoded
// character (non-zero, after the receiver's character filter), whether the
// squelch is open or not, after the receiver has printed it.
void on_received_char(Station& station, int c);
// The end of a captured sentence: token location, dispatch, closing steps.
void end_sentence(Station& station);
// Logs and lists the sender of the header just accepted (Active only).
void record_heard(Station& station);

// Stops the ReplyTimer, appends `text` to the transmit queue and starts the
// ReplyTimer with `delayMs`. Any thread.
void queue_reply(Station& station, std::string_view text, int delayMs);

// ---- window thread ----

// Commands of the selective-calling layer (201, 202, 314 to 319, 322 to
// 326). Returns false for any other command.
bool handle_callmode_command(Station& station, int command);
// Window timers 0 (clock), 1 (reply), 2 (beacon) and 4 (flash). Returns
// false for any other timer.
bool handle_callmode_timer(Station& station, Timer timer);
// The CallModeButton handler (Active/Sleep switch). The wake-up trigger
// calls it directly from the receive step.
void callmode_button(Station& station);
// The operator picked HeardList entry `index`: its text replaces the
// TransmitPane text. Out-of-range indexes do nothing.
void select_heard(Station& station, int index);
// The same for an entry given by its text (it must be in the list).
void select_heard(Station& station, std::string_view entry);
// A help request (F1) in the main window: while Active, the selected
// HeardList entry replaces the TransmitPane text.
void heard_help_request(Station& station);

}  // namespace quorvel
