#include "tools/decode.h"

#include <algorithm>
#include <memory>

#include "receiver/receiver.h"
#include "station/driver.h"
#include "station/headless_ui.h"

namespace quorvel {

namespace {

constexpr unsigned long kBufferFrames = 64;

struct Collector {
  StationDriver* driver;
  std::vector<DecodedChar>* out;
};

// The receiver's character tap: every decoded character, squelch open or not.
void collect(void* user, int c) {
  auto* col = static_cast<Collector*>(user);
  const StationStatus st = col->driver->status();
  DecodedChar d{};
  // The block that decided the character ends at this sample.
  d.timeSeconds = static_cast<double>(st.blockCount) * kBlockLength / 12000.0;
  d.c = static_cast<unsigned char>(c);
  d.signalLevel = st.signalLevel;
  d.snrReading = st.snrReading;
  d.squelchOpen = st.signalLevel <= st.squelchLevel;
  col->out->push_back(d);
}

}  // namespace

std::vector<DecodedChar> decode_samples(const std::vector<float>& samples, const DecodeOptions& options) {
  NullUi window;
  auto driver = std::make_unique<StationDriver>(StationPorts{}, window);
  driver->set_squelch_level(options.squelch);
  driver->set_receiver_settings({options.hitParade, options.agc == DecodeOptions::Agc::Off,
                                 options.agc == DecodeOptions::Agc::Fast, options.fastAveraging});

  std::vector<DecodedChar> out;
  Collector collector{driver.get(), &out};
  driver->set_char_observer(collect, &collector);
  AudioCallbacks& audio = driver->audio();

  float stereo[2 * kBufferFrames];
  for (std::size_t pos = 0; pos < samples.size(); pos += kBufferFrames) {
    const std::size_t frames = std::min<std::size_t>(kBufferFrames, samples.size() - pos);
    for (std::size_t i = 0; i < frames; ++i) {
      stereo[2 * i] = samples[pos + i];
      stereo[2 * i + 1] = samples[pos + i];
    }
    audio.input_callback(stereo, frames);
    // Nobody watches this station's window: its requests are forgotten.
    if ((pos / kBufferFrames) % 256 == 0) driver->pump();
  }
  driver->set_char_observer(nullptr, nullptr);
  return out;
}

std::string decoded_text(const std::vector<DecodedChar>& chars, bool all) {
  std::string text;
  text.reserve(chars.size());
  for (const DecodedChar& d : chars)
    if (all || d.squelchOpen) text += static_cast<char>(d.c);
  return text;
}

}  // namespace quorvel
