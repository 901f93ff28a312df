// Audio to text: a station's receiver run over samples, as the ReceivePane
// would show them.
#pragma once

#include <string>
#include <vector>

namespace quorvel {

struct DecodeOptions {
  int squelch = 425;           // SquelchLevel
  int hitParade = 3;           // hitParadeMinimum, 3 or 6
  enum class Agc { Slow, Fast, Off } agc = Agc::Slow;
  bool fastAveraging = true;   // fastSymbolAveraging
};

struct DecodedChar {
  double timeSeconds;          // position in the input of the block that decided it
  unsigned char c;             // Windows-1252
  int signalLevel;             // SignalLevel after the block
  float snrReading;            // SnrReading after the block
  bool squelchOpen;            // SignalLevel <= SquelchLevel
};

// Runs a fresh receiver over mono samples at 12000 Hz, fed in 64-frame
// buffers, and returns every decoded character (squelch open or not).
std::vector<DecodedChar> decode_samples(const std::vector<float>& samples, const DecodeOptions& options);

// What the ReceivePane shows: the characters decoded while the squelch was
// open (all of them when `all`), as Windows-1252 text.
std::string decoded_text(const std::vector<DecodedChar>& chars, bool all);

}  // namespace quorvel
