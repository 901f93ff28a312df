// The tone generator: the OutputStream's callback. It turns the transmit
// queue into the phase-continuous 33-tone signal, one character per symbol
// boundary, echoing each character into the ReceivePane.
#pragma once

#include <cstdint>

#include "common/relaxed.h"

namespace quorvel {

class Station;

struct ToneGenerator {
  std::int32_t symbolClock = 0;  // advances by 2 per frame, restarts at each boundary
  std::uint8_t currentChar = 0;  // last character taken from the queue
  std::int16_t currentTone = 0;  // 0..32
  std::int16_t previousTone = 0;
  float phase = 0.0f;  // radians, in [0, 6.28318)
  float phaseStep = 0.0f;
  // Boundaries that found the queue empty (each posted an RX click); the
  // window thread reads it for the station's status.
  Relaxed<std::uint64_t> emptyBoundaries{0};
  // Optional tap, called on the output thread with every character taken
  // from the queue (the simulated band records transmissions with it).
  void (*takenObserver)(void* user, std::uint8_t ch) = nullptr;
  void* takenObserverUser = nullptr;
};

// Fills `frames` interleaved stereo frames: the signal while the station
// transmits, zeros otherwise (the generator then stands still). Returns 0
// (keep running).
int fill_output_buffer(Station& station, float* output, unsigned long frames);
// The boundary step: takes the first character of the transmit queue.
void take_next_char(Station& station);

}  // namespace quorvel
