// Transmit/receive switching: the commands of the TX (309), RX (308) and
// PAUSE (313) buttons, the only place where the station changes between
// receiving, transmitting and paused. All three run on the window thread.
#pragma once

#include "common/relaxed.h"

#include <atomic>
#include <cstdint>
#include <string>

namespace quorvel {

class Station;

// Exactly one flag is set after any of the three commands.
struct TxRxState {
  Relaxed<std::int32_t> transmitting{0};
  Relaxed<std::int32_t> receiving{1};
  Relaxed<std::int32_t> paused{0};
};

// The texts put around the transmit queue when a transmission starts. With
// CallMode Active: " \n" + callsign + ":" + the CallCheck in two lower-case
// hexadecimal digits, and the trailer "  \b  " (the backspace is the end
// mark of the sentence); otherwise " \n" + callsign + ":" and "\n ".
std::string transmit_header(const std::string& callsign, bool active, std::uint8_t check);
std::string transmit_trailer(bool active);

// Command 309: refused while transmitting and while a signal stronger than
// the squelch is on the channel (nothing changes, the queue included).
// Frames the queue with header and trailer, starts the OutputStream, stops
// the InputStream, keys the radio and freezes the display.
void start_transmit(Station& station);
// Command 308: lets the queued output play out, waits 50 ms, restarts the
// receiver, then releases the radio and restarts the display. What is left
// in the transmit queue stays there.
void start_receive(Station& station);
// Command 313: stops the receiver and the transmitter, releases the radio,
// freezes the display.
void pause_link(Station& station);

}  // namespace quorvel
