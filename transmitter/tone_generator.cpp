#include "transmitter/tone_generator.h"

#include <algorithm>
#include <cmath>

#include "modem/varicode.h"

namespace quorvel {

namespace {

// The symbol clock threshold, read afresh at every comparison so that a
// speed change stretches the symbol already on the air.
inline bool at_threshold(const ModeParameters& mode, std::int32_t clock) {
  return static_cast<double>(clock) >= 4096.0 * static_cast<double>(mode.speedFactor.load());
}

}  // namespace

void take_next_char(ToneGenerator& g, TransmitSource& source) {
  const int taken = source.take_char();
  if (taken == TransmitSource::kTextEnded) {
    // End of text: the last tone keeps sounding until the stream stops.
    g.emptyBoundaries.fetch_add(1);
    return;
  }
  const auto ch = static_cast<std::uint8_t>(taken);
  g.currentChar = ch;
  g.currentTone = static_cast<std::int16_t>(next_tone(g.previousTone, VaricodeTable[ch].first));
  if (g.takenObserver) g.takenObserver(g.takenObserverUser, ch);
}

int fill_output_buffer(ToneGenerator& g, TransmitSource& source, const ModeParameters& mode, bool transmitting,
                       float* out, unsigned long frames) {
  // The OutputStream is also started while the receive arrangement comes up
  // (and a stop plays out what is queued): outside a transmission it sends
  // silence, and the generator neither advances nor takes text, so that
  // nothing but a transmission ever reaches the radio (a VOX would key on it).
  if (!transmitting) {
    std::fill_n(out, 2 * frames, 0.0f);
    return 0;
  }
  const double sampleRate = mode.sampleRate;
  const int toneStep = mode.toneStep;
  for (unsigned long i = 0; i < frames; ++i) {
    // 1. Boundary check.
    std::int32_t c = g.symbolClock;
    g.symbolClock = c + 1;
    if (at_threshold(mode, c)) {
      take_next_char(g, source);
      g.symbolClock = 0;
    }
    // 2. Phase step of the current tone.
    g.phaseStep = static_cast<float>((g.currentTone * toneStep * kBinWidthHz + kBaseFrequencyHz) * kTwoPi / sampleRate);
    // 3. The sample, taken before the phase advances.
    const float sample = static_cast<float>(std::sin(static_cast<double>(g.phase)));
    // 4. Advance and wrap with the same shortened two-pi.
    g.phase = g.phase + g.phaseStep;
    if (g.phase >= kTwoPi) g.phase = static_cast<float>(g.phase - kTwoPi);
    // 5. Both channels carry the same sample.
    out[2 * i] = sample;
    out[2 * i + 1] = sample;
    // 6.
    g.previousTone = g.currentTone;
    // 7. Second symbol of a two-symbol character, effective from the next frame.
    c = g.symbolClock;
    g.symbolClock = c + 1;
    const std::uint8_t second = VaricodeTable[g.currentChar].second;
    if (at_threshold(mode, c) && second > 28) {
      g.symbolClock = 0;
      g.currentTone = static_cast<std::int16_t>(next_tone(g.previousTone, second));
      g.previousTone = g.currentTone;
    }
  }
  return 0;
}

}  // namespace quorvel
