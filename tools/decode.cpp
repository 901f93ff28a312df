#include "tools/decode.h"

#include <algorithm>
#include <memory>

#include "receiver/receiver.h"
#include "station/station.h"

namespace quorvel {

namespace {

constexpr unsigned long kBufferFrames = 64;

struct Collector {
  Station* station;
  std::vector<DecodedChar>* out;
};

// The receiver's character tap: every decoded character, squelch open or not.
void collect(void* user, int c) {
  auto* col = static_cast<Collector*>(user);
  const ReceiverState& rx = col->station->receiver;
  const int level = rx.SignalLevel.load(std::memory_order_relaxed);
  DecodedChar d{};
  // The block that decided the character ends at this sample.
  d.timeSeconds = static_cast<double>(rx.blockCount) * kBlockLength / 12000.0;
  d.c = static_cast<unsigned char>(c);
  d.signalLevel = level;
  d.snrReading = rx.SnrReading.load(std::memory_order_relaxed);
  d.squelchOpen = level <= rx.SquelchLevel.load(std::memory_order_relaxed);
  col->out->push_back(d);
}

}  // namespace

std::vector<DecodedChar> decode_samples(const std::vector<float>& samples, const DecodeOptions& options) {
  auto station = std::make_unique<Station>();
  station->receiver.SquelchLevel.store(options.squelch, std::memory_order_relaxed);
  station->options.hitParadeMinimum.store(options.hitParade, std::memory_order_relaxed);
  station->options.agcOff.store(options.agc == DecodeOptions::Agc::Off, std::memory_order_relaxed);
  station->options.agcFast.store(options.agc == DecodeOptions::Agc::Fast, std::memory_order_relaxed);
  station->options.fastSymbolAveraging.store(options.fastAveraging, std::memory_order_relaxed);

  std::vector<DecodedChar> out;
  Collector collector{station.get(), &out};
  station->receiver.charObserver = collect;
  station->receiver.charObserverUser = &collector;

  float stereo[2 * kBufferFrames];
  for (std::size_t pos = 0; pos < samples.size(); pos += kBufferFrames) {
    const std::size_t frames = std::min<std::size_t>(kBufferFrames, samples.size() - pos);
    for (std::size_t i = 0; i < frames; ++i) {
      stereo[2 * i] = samples[pos + i];
      stereo[2 * i + 1] = samples[pos + i];
    }
    station->input_callback(stereo, frames);
    // Nobody watches this station's window: forget its requests now and then.
    if ((pos / kBufferFrames) % 256 == 0) station->ui().clear();
  }
  station->receiver.charObserver = nullptr;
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
