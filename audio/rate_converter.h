// RateConverter: a streaming sample-rate converter between the modem's 12000
// frames per second and whatever rate a sound card insists on, for one
// channel. A windowed-sinc (Kaiser) interpolator with a fixed table of
// polyphase coefficients: everything is allocated in the constructor, so
// process() is safe on an audio thread (no allocation, no lock).
//
// The filter passes 0 ... 0.36·F and stops above 0.64·F (about 90 dB), F being
// the lower of the two rates; at 12000 Hz that keeps 0 ... 4320 Hz, the whole
// band the receiver looks at, free of aliases and images.
#pragma once

#include <cstddef>
#include <vector>

namespace quorvel {

class RateConverter {
 public:
  // `maxChunk`: the largest input count one internal step takes; process()
  // splits longer inputs itself.
  RateConverter(int inRate, int outRate, std::size_t maxChunk = 1024);

  // The most output samples process() can produce for `inputCount` inputs.
  std::size_t max_output(std::size_t inputCount) const;
  // Consumes all `count` input samples and writes the outputs that became
  // computable into `output` (room for max_output(count) samples). Returns the
  // number written.
  std::size_t process(const float* input, std::size_t count, float* output);
  // The delay of the filter, in input samples: this many more input samples
  // (zeros will do) push every sample given so far out of the converter.
  int delay_input_samples() const { return half_ + 1; }

 private:
  std::size_t process_chunk(const float* input, std::size_t count, float* output);

  long long phases_;          // L: output positions per input sample step, exact (out/gcd)
  long long step_;            // M: input samples per L output positions (in/gcd)
  int tablePhases_;           // rows of the coefficient table (L, or fewer for odd rates)
  int taps_;                  // K, even
  int half_;                  // K/2
  std::vector<float> table_;  // tablePhases_ × taps_
  std::size_t maxChunk_;
  std::vector<float> history_;
  long long histStart_ = 0;  // absolute input index of history_[0]
  std::size_t histLen_ = 0;
  long long nextIndex_ = 0;  // integer input position of the next output
  long long nextPhase_ = 0;  // its fraction, in units of 1/phases_
};

}  // namespace quorvel
