#include "tools/decode.h"

#include <algorithm>

#include "modem/speed.h"
#include "receiver/deep_receiver.h"
#include "receiver/receiver.h"
#include "station/driver.h"
#include "station/headless_ui.h"

namespace quorvel {

namespace {
constexpr std::size_t kBufferFrames = 64;
}  // namespace

StreamDecoder::StreamDecoder(const DecodeOptions& options, std::function<void(const DecodedChar&)> onChar)
    : window_(std::make_unique<NullUi>()),
      driver_(std::make_unique<StationDriver>(StationPorts{}, *window_)),
      onChar_(std::move(onChar)) {
  driver_->set_squelch_level(options.squelch);
  driver_->set_receiver_settings({options.hitParade, options.agc == DecodeOptions::Agc::Off,
                                  options.agc == DecodeOptions::Agc::Fast, options.fastAveraging});
  driver_->set_char_observer(collect, this);
  if (const auto speed = Speed::from_factor(options.speedFactor)) driver_->command(speed->command());
  driver_->use_deep_receiver(options.deep, &options.deepTuning);
  // The deep receiver decides a few symbols late: silence after the end
  // brings out what it still holds.
  if (options.deep)
    tail_ = static_cast<std::size_t>((options.deepTuning.lag + 3) * 2048.0 * options.speedFactor) + 1024;
}

StreamDecoder::~StreamDecoder() { driver_->set_char_observer(nullptr, nullptr); }

// The receiver's character tap: every decoded character, squelch open or not.
void StreamDecoder::collect(void* user, int c) {
  auto* self = static_cast<StreamDecoder*>(user);
  const StationStatus st = self->driver_->status();
  DecodedChar d{};
  // The block that decided the character ends at this sample.
  d.timeSeconds = static_cast<double>(st.blockCount) * kBlockLength / 12000.0;
  d.c = static_cast<unsigned char>(c);
  d.signalLevel = st.signalLevel;
  d.snrReading = st.snrReading;
  d.squelchOpen = st.signalLevel <= st.squelchLevel;
  self->onChar_(d);
}

void StreamDecoder::feed(const float* samples, std::size_t count) {
  // Blocks do not depend on buffer boundaries, so the pieces may have any
  // size; the buffers are 64 frames, as a sound card's.
  AudioCallbacks& audio = driver_->audio();
  float stereo[2 * kBufferFrames];
  for (std::size_t pos = 0; pos < count; pos += kBufferFrames) {
    const std::size_t frames = std::min(kBufferFrames, count - pos);
    for (std::size_t i = 0; i < frames; ++i) {
      stereo[2 * i] = samples[pos + i];
      stereo[2 * i + 1] = samples[pos + i];
    }
    audio.input_callback(stereo, frames);
    // Nobody watches this station's window: its requests are forgotten.
    if (buffers_++ % 256 == 0) driver_->pump();
  }
}

void StreamDecoder::finish() {
  static const float silence[kBufferFrames] = {};
  for (; tail_ > 0; tail_ -= std::min(tail_, kBufferFrames)) feed(silence, std::min(tail_, kBufferFrames));
}

std::vector<DecodedChar> decode_samples(const std::vector<float>& samples, const DecodeOptions& options) {
  std::vector<DecodedChar> out;
  StreamDecoder decoder(options, [&out](const DecodedChar& d) { out.push_back(d); });
  decoder.feed(samples.data(), samples.size());
  decoder.finish();
  return out;
}

std::size_t edit_distance(std::string_view a, std::string_view b) {
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

std::string decoded_text(const std::vector<DecodedChar>& chars, bool all) {
  std::string text;
  text.reserve(chars.size());
  for (const DecodedChar& d : chars)
    if (all || d.squelchOpen) text += static_cast<char>(d.c);
  return text;
}

}  // namespace quorvel
