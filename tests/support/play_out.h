// Plays a station's transmission out as the output stream would, carrying
// out the clicks the station posts as the window does, until it is back to
// receiving.
#pragma once

#include <vector>

#include "audio/simulated_audio.h"
#include "station/headless_ui.h"
#include "station/station.h"

namespace quorvel {

// True once the station receives again; false if it still transmits after
// `maxBuffers` buffers of 64 frames.
inline bool play_until_receiving(Station& s, SimulatedAudioDevice& audio, HeadlessUi& ui, int maxBuffers = 200000) {
  std::vector<float> buffer(128);
  for (int i = 0; i < maxBuffers && !s.txrx.receiving.load(); ++i) {
    audio.run_output(buffer.data(), 64);
    s.process_audio_events();
    s.ui().deliver(ui);
    while (auto click = s.ui().take_click()) s.command(*click);
  }
  return s.txrx.receiving.load();
}

}  // namespace quorvel
