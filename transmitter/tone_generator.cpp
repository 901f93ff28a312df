#include "transmitter/tone_generator.h"

#include <algorithm>
#include <cmath>

#include "modem/varicode.h"
#include "station/station.h"

namespace quorvel {

namespace {

// The symbol clock threshold, read afresh at every comparison so that a
// speed change stretches the symbol already on the air.
inline bool at_threshold(const Station& s, std::int32_t clock) {
  return static_cast<double>(clock) >= 4096.0 * static_cast<double>(s.mode.speedFactor.load());
}

}  // namespace

void take_next_char(Station& s) {
  ToneGenerator& g = s.tone;
  std::lock_guard lock(s.mutex);
  auto& queue = s.transmitQueue.text;
  if (queue.empty()) {
    // End of text: the last tone keeps sounding until the stream stops.
    g.emptyBoundaries.fetch_add(1);
    s.ui().post_click(kCmdRx);
    return;
  }
  const auto ch = static_cast<std::uint8_t>(queue.front());
  g.currentChar = ch;
  g.currentTone = static_cast<std::int16_t>(next_tone(g.previousTone, VaricodeTable[ch].first));
  queue.erase(0, 1);
  if (g.takenObserver) g.takenObserver(g.takenObserverUser, ch);
  s.transmitQueue.pendingRemovals.fetch_add(1);
  s.ui().transmit_remove_first();
  if (!s.callMode.soundOn.load() && ch != 13 && ch != 8) {
    const char c = static_cast<char>(ch);
    const Rgb colour = s.options.textColour.load() ? kEchoRed : kBlack;
    s.ui().pane_append(Pane::Receive, colour, std::string_view(&c, 1));
    s.ui().mouse_move();
  }
  s.ui().mouse_move();
}

int fill_output_buffer(Station& s, float* out, unsigned long frames) {
  ToneGenerator& g = s.tone;
  // The OutputStream is also started while the receive arrangement comes up
  // (and a stop plays out what is queued): outside a transmission it sends
  // silence, and the generator neither advances nor takes text, so that
  // nothing but a transmission ever reaches the radio (a VOX would key on it).
  if (!s.txrx.transmitting.load()) {
    std::fill_n(out, 2 * frames, 0.0f);
    return 0;
  }
  const double sampleRate = s.mode.sampleRate;
  const int toneStep = s.mode.toneStep;
  for (unsigned long i = 0; i < frames; ++i) {
    // 1. Boundary check.
    std::int32_t c = g.symbolClock;
    g.symbolClock = c + 1;
    if (at_threshold(s, c)) {
      take_next_char(s);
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
    if (at_threshold(s, c) && second > 28) {
      g.symbolClock = 0;
      g.currentTone = static_cast<std::int16_t>(next_tone(g.previousTone, second));
      g.previousTone = g.currentTone;
    }
  }
  return 0;
}

}  // namespace quorvel
