// The deep receiver's sequence decoder: a Viterbi search over the tone
// positions of successive symbol periods, with the structure of the
// varicode built into its states.
//
// A state is the tone position of a symbol period together with what the
// symbol that led to it allows next: after a first symbol 0..14 or 27 a
// second symbol 29, 30 or 31 may follow, after 15..26 only 29 or 30, after 28
// only 29 or 31 (the empty cells of the alphabet), and after a second symbol
// only a first symbol. A move of no whole tone step (the same tone twice, or
// 33 steps) is never a symbol. One more state stands for no signal at all:
// a path enters it from any tone and leaves it into any tone, each at a
// cost, and neither move is a symbol, nor is a repeat of the first tone
// after it; so the first tone of a transmission heard out of noise carries
// none, and noise alone gives no symbols. The decoder decides the symbol
// `lag` periods back on the best path through everything seen so far.
#pragma once

#include <array>
#include <cstdint>

namespace quorvel {

class DeepSequenceDecoder {
 public:
  static constexpr int kPositions = 57;  // tone positions -28..28 around the centre of the plan
  static constexpr int kFlags = 5;
  static constexpr int kToneStates = kPositions * kFlags;
  static constexpr int kSilence = kToneStates;  // the state without signal
  static constexpr int kStates = kToneStates + 1;
  static constexpr int kMaxLag = 15;
  static constexpr float kImpossible = -1e30f;
  static constexpr int kNoSymbol = -2;  // a move into or out of the state without signal

  // Forget everything. The paths start with these scores: tone positions at
  // `tone`, the state without signal at `silence`.
  void reset(float tone = 0.0f, float silence = 0.0f);
  void set_lag(int lag);
  int lag() const { return lag_; }

  // One symbol period: the log-likelihood of each tone position having been
  // sent (kImpossible for positions outside the signal's 33 tones), and of
  // no signal (kImpossible: the state is not used); `enter` and `leave` are
  // what going into and out of that state cost. Returns the symbol (0..31)
  // carried by the move into the period `lag` periods back, kNoSymbol when
  // that move went into or out of the state without signal, or -1 while
  // the history is too short.
  int push(const std::array<float, kPositions>& logLikelihood, float silence = kImpossible, float enter = 0.0f,
           float leave = 0.0f);

  // The symbols not yet decided on the best path, oldest first (at most
  // `lag`; kNoSymbol as for push), written to `out`; returns their count.
  // Then starts afresh.
  int flush(int* out);

 private:
  static int move(int from, int to);
  std::array<float, kStates> metric_{};
  std::array<std::array<std::int16_t, kStates>, kMaxLag + 1> back_{};  // ring of predecessors
  int newest_ = 0;                                                     // ring index of the latest period
  int periods_ = 0;
  int lag_ = 2;
  int bestState_ = 0;
};

}  // namespace quorvel
