// The deep receiver's sequence decoder: a Viterbi search over the tone
// positions of successive symbol periods, with the structure of the
// varicode built into its states.
//
// A state is the tone position of a symbol period together with what the
// symbol that led to it allows next: after a first symbol 0..14 or 27 a
// second symbol 29, 30 or 31 may follow, after 15..26 only 29 or 30, after 28
// only 29 or 31 (the empty cells of the alphabet), and after a second symbol
// only a first symbol. A move of no whole tone step (the same tone twice, or
// 33 steps) is never a symbol. The decoder decides the symbol `lag` periods
// back on the best path through everything seen so far.
#pragma once

#include <array>
#include <cstdint>

namespace quorvel {

class DeepSequenceDecoder {
 public:
  static constexpr int kPositions = 57;  // tone positions -28..28 around the centre of the plan
  static constexpr int kFlags = 4;
  static constexpr int kStates = kPositions * kFlags;
  static constexpr int kMaxLag = 15;
  static constexpr float kImpossible = -1e30f;

  void reset();
  void set_lag(int lag);
  int lag() const { return lag_; }

  // One symbol period: the log-likelihood of each tone position having been
  // sent (kImpossible for positions outside the signal's 33 tones). Returns
  // the symbol (0..31) carried by the move into the period `lag` periods
  // back, or -1 while the history is too short.
  int push(const std::array<float, kPositions>& logLikelihood);

  // The symbols not yet decided on the best path, oldest first (at most
  // `lag`), written to `out`; returns their count. Then starts afresh.
  int flush(int* out);

 private:
  std::array<float, kStates> metric_{};
  std::array<std::array<std::int16_t, kStates>, kMaxLag + 1> back_{};  // ring of predecessors
  int newest_ = 0;                                                     // ring index of the latest period
  int periods_ = 0;
  int lag_ = 2;
  int bestState_ = 0;
};

}  // namespace quorvel
