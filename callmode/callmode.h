// The selective-calling receive step.
#pragma once

namespace quorvel {

class Station;

// Called by the receiver, on the input audio thread, once for every decoded
// character (non-zero, after the receiver's character filter), whether the
// squelch is open or not, after the receiver has printed it.
void on_received_char(Station& station, int c);

}  // namespace quorvel
