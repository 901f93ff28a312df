// Audio to text: a station's receiver run over samples, as the ReceivePane
// would show them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "receiver/deep_receiver.h"

namespace quorvel {

class NullUi;
class StationDriver;

struct DecodeOptions {
  int squelch = 425;  // SquelchLevel
  int hitParade = 3;  // hitParadeMinimum, 3 or 6
  enum class Agc { Slow, Fast, Off } agc = Agc::Slow;
  bool fastAveraging = true;  // fastSymbolAveraging
  bool deep = false;          // the deep receiver instead of the standard one
  float speedFactor = 1.0f;   // the station's speed (the deep receiver integrates over its symbols)
  DeepTuning deepTuning;      // the deep receiver's settings (its defaults)
};

struct DecodedChar {
  double timeSeconds;  // position in the input of the block that decided it
  unsigned char c;     // Windows-1252
  int signalLevel;     // SignalLevel after the block
  float snrReading;    // SnrReading after the block
  bool squelchOpen;    // SignalLevel <= SquelchLevel
};

// A fresh receiver fed with mono samples at 12000 Hz in pieces of any size
// (passed on in 64-frame buffers, as a sound card delivers them); every
// decoded character (squelch open or not) goes to `onChar` as it is
// decided. Memory stays the same however many samples are fed.
class StreamDecoder {
 public:
  StreamDecoder(const DecodeOptions& options, std::function<void(const DecodedChar&)> onChar);
  ~StreamDecoder();
  StreamDecoder(const StreamDecoder&) = delete;
  StreamDecoder& operator=(const StreamDecoder&) = delete;

  void feed(const float* samples, std::size_t count);
  // The end of the recording: what the receiver still holds comes out.
  void finish();

 private:
  static void collect(void* user, int c);
  std::unique_ptr<NullUi> window_;  // before the driver: it outlives it
  std::unique_ptr<StationDriver> driver_;
  std::function<void(const DecodedChar&)> onChar_;
  std::uint64_t buffers_ = 0;
  std::size_t tail_ = 0;  // samples of silence finish() feeds
};

// Runs a fresh receiver over mono samples at 12000 Hz and returns every
// decoded character (squelch open or not).
std::vector<DecodedChar> decode_samples(const std::vector<float>& samples, const DecodeOptions& options);

// What the ReceivePane shows: the characters decoded while the squelch was
// open (all of them when `all`), as Windows-1252 text.
std::string decoded_text(const std::vector<DecodedChar>& chars, bool all);

// The number of single-character insertions, deletions and substitutions
// that turn `a` into `b` (Levenshtein distance): the errors of a decoded
// text against the one sent.
std::size_t edit_distance(std::string_view a, std::string_view b);

}  // namespace quorvel
