// The tone generator: the OutputStream's callback. It turns the text it
// pulls from a transmit source into the phase-continuous 33-tone signal, one
// character per symbol boundary.
#pragma once

#include <cstdint>

#include "common/relaxed.h"
#include "modem/mode_parameters.h"

namespace quorvel {

// Where the tone generator takes its text from (the station's transmit
// queue). Called on the output audio thread at a symbol boundary.
class TransmitSource {
 public:
  static constexpr int kTextEnded = -1;
  virtual ~TransmitSource() = default;
  // Takes the next character to send, with whatever the taking means to the
  // source (the TransmitPane's mirror, the echo); kTextEnded when no text is
  // left (the source asks for the end of the transmission then).
  virtual int take_char() = 0;
};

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

// Fills `frames` interleaved stereo frames: the signal while `transmitting`,
// zeros otherwise (the generator then stands still). The speed is read at
// every symbol-clock comparison, so that a change stretches the symbol
// already on the air. Returns 0 (keep running).
int fill_output_buffer(ToneGenerator& generator, TransmitSource& source, const ModeParameters& mode,
                       bool transmitting, float* output, unsigned long frames);
// The boundary step: takes the next character from the source.
void take_next_char(ToneGenerator& generator, TransmitSource& source);

}  // namespace quorvel
