// The deep receiver: a second receiver a station can use instead of the
// standard one, for weak and fading signals. Nothing changes on the air.
//
// It hears the same input blocks and feeds the same outputs as the standard
// receiver: the display spectra (the standard spectrum step still runs for
// the waterfall), PeakMarks at the tone it follows, SignalLevel, SnrReading
// and SpeedEstimate through the same formulas, and every decided symbol
// through the same decoding, printing, squelch and character hand-off
// (deliver_symbol). What differs is how symbols are found:
//
// - matched filters: the energy of each tone over exactly one symbol of the
//   station's speed (speedFactor), on a baseband signal (deep_frontend);
//   on a path that changes within a symbol (fast fading) also the energy
//   of each tone weighted by a ramp across the symbol, where that change
//   puts part of the tone, counted as far as the signal's own share there
//   stands above the noise (on a steady signal it counts nothing);
// - symbol timing recovered from the signal: the phase within the symbol
//   where the strongest tone's energy peaks, averaged over recent symbols;
// - frequency tracking: the oscillator of the front end follows the offset
//   of the tones from their plan, and the 33 tones of the signal are found
//   among 57 tone positions (+-100 Hz of offset and more);
// - soft decisions through a sequence decoder that knows the varicode
//   (deep_sequence), deciding a few symbols late; the decoder knows a state
//   without signal, so that noise alone decides nothing and the first tone
//   of a transmission is no symbol;
// - its own squelch figure: the strongest tone against the noise measured in
//   the other tone bins (median over five symbol periods), so that the
//   default squelch opens where it copies;
// - any input costs only the characters around it: samples are clipped far
//   above any real sound, a click or a burst (a symbol period 30 dB off the
//   learnt level) is neither decided nor learnt from, a level change that
//   lasts restarts the averages at the new level, and a state that is not a
//   finite number starts afresh at the next block.
#pragma once

#include "common/commands.h"

#include <array>
#include <complex>
#include <cstdint>
#include <memory>

#include "receiver/deep_frontend.h"
#include "receiver/deep_sequence.h"

namespace quorvel {

struct ReceiverState;

enum class ReceiverKind : int { Standard = 0, Deep = 1 };

// In DeepReceiver::decided(): a symbol period without signal.
inline constexpr int kDeepGap = -1;

// The Options menu entry "Deep receiver" (checked while the deep receiver is
// in use). Not stored in the SetupFile: every start uses the standard one.

// Chooses the receiver of a station; safe from any thread (an atomic the
// input thread reads once per buffer). The deep receiver starts afresh when
// chosen.
void select_receiver(ReceiverState& receiver, ReceiverKind kind);
ReceiverKind selected_receiver(const ReceiverState& receiver);

// Settings of the deep receiver that the sweep explores; the defaults are
// what the station uses.
struct DeepTuning {
  int lag = 4;                  // symbols the sequence decoder decides late
  float timingAlpha = 0.15f;    // per symbol, timing average
  float noiseAlpha = 0.1f;      // per symbol, noise average
  float signalAlpha = 0.25f;    // per symbol, signal average
  float squelchDb = 10.0f;      // strongest tone over noise at which the default squelch opens
  float gateDb = 7.5f;          // below this (3-symbol median) no signal is heard: no symbol is decided
  float jumpRatio = 1.3f;       // a timing phase this much stronger than the current one is taken at once
  int jumpPersistence = 2;      // ... when it was the strongest at this many decisions in a row
  float frequencyAlpha = 0.2f;  // per symbol, frequency error average
  float groupAlpha = 0.1f;      // per symbol, average for finding the signal's 33 tones
  bool findGroup = false;       // narrow the search to the 33 strongest positions
  bool silenceState = true;     // the sequence decoder knows a state without signal
  float silenceBias = 6.0f;     // ... scored this much above the signal's energy over the noise
  float silenceCost = 7.0f;     // ... going into it or out of it costs this much
  float silenceCap = 20.0f;     // ... the signal's energy over the noise counted up to this
  int squelchReach = 2;         // the squelch figure: median over the period and this many on either side
  bool ramp = true;             // tone energies add the ramp-weighted ones (a path changing within a symbol)
  float rampAlpha = 0.05f;      // ... per symbol, average of the signal's ramp-weighted energy
  float rampMargin = 1.0f;      // ... of the noise, taken off that average before it counts
  float rampWeight = -1.0f;     // ... at least 0: this weight instead of the learnt one
};

class DeepReceiver {
 public:
  DeepReceiver();

  DeepTuning tuning;

  // Forget everything (timing, offset, averages, decoder).
  void reset();

  // One block of 256 input samples at `speedFactor`. Symbols decided in the
  // block are left in decided()/decidedCount().
  void block(const float* samples, float speedFactor);
  int decided_count() const { return decidedCount_; }
  int decided(int i) const { return decided_[static_cast<std::size_t>(i)]; }

  // The squelch figure, in dB of the standard receiver's SnrDb scale, for
  // the symbol printed next; and the tone the receiver follows, as a bin of
  // the display's 2.93 Hz spectrum.
  float level_db() const { return levelDb_; }
  int display_bin() const;

 private:
  static constexpr int kPositions = DeepSequenceDecoder::kPositions;
  static constexpr int kMaxPhases = kDeepMaxSymbol / kDeepHopBaseband;
  static constexpr int kRatioRing = 32;

  using Likelihoods = std::array<float, DeepSequenceDecoder::kPositions>;
  static constexpr int kHistoryHops = kMaxPhases * 8;
  using History = std::array<std::array<float, DeepSequenceDecoder::kPositions>, kHistoryHops>;

  void configure(float speedFactor);
  Likelihoods likelihoods(const std::array<float, DeepSequenceDecoder::kPositions>& tones) const;
  void redecide(std::int64_t newestEnd, int periods);
  void hop(const float* samples);
  void decide();
  void decide_nothing();
  bool state_finite() const;
  void restart_averages(float noise);
  static constexpr int kMaxReach = 3;
  float symbol_level(std::int64_t period, int reach) const;
  bool heard(std::int64_t period) const;
  float silence_likelihood() const;
  void restart_sequence(bool silent);
  int symbol_or_gap(std::int64_t period, int symbol) const;
  // The noise per tone bin of tone_: the ramp-weighted transform's share
  // adds its own noise.
  float noise_with_ramp() const { return noise_ * (1.0f + rampShare_); }
  void learn_ramp_share();

  DeepFrontEnd front_;
  std::unique_ptr<History> history_;  // tone energies of the last hops
  DeepSequenceDecoder sequence_;
  float speedFactor_ = 0.0f;
  int phases_ = 32;  // hops per symbol
  std::int64_t hopCount_ = 0;
  std::int64_t nextDecision_ = 0;
  std::array<float, kMaxPhases> timing_{};
  std::array<float, kPositions> tone_{};   // tone energies of the current hop, with the ramp's share
  std::array<float, kPositions> plain_{};  // ... without it
  std::array<float, kPositions> rampEnergy_{};
  std::array<float, kPositions> groupAverage_{};
  int jumpCandidate_ = -1, jumpCount_ = 0;
  int group_ = 0;  // first of the positions the signal may use
  int groupSize_ = kPositions;
  int strongest_ = 28;                            // position of the strongest tone, last hop
  float noise_ = 0.0f, signal_ = 0.0f;            // per tone bin without the ramp's share; the signal with it
  float plainSignal_ = 0.0f, rampSignal_ = 0.0f;  // the strongest tone's energy over the noise, without and in the ramp
  float rampShare_ = 0.0f;                        // weight of the ramp-weighted energy in tone_
  std::complex<float> frequencyError_{0.0f, 0.0f};
  std::int64_t periods_ = 0;
  std::array<float, kRatioRing> ratio_{};  // strongest tone over noise, per period
  float levelDb_ = -80.0f, nextLevelDb_ = -80.0f;
  std::array<int, DeepSequenceDecoder::kMaxLag + 4> decided_{};
  int decidedCount_ = 0;
  int levelJumps_ = 0;  // periods in a row whose noise jumped far from noise_
  bool levelJumpUp_ = false;
  bool inSilence_ = true;  // the last move decided went into or out of the state without signal
};

// The hook of the standard receiver's block loop: one block step of the
// deep receiver on the full BlockBuffer, feeding every output the standard
// block step feeds. `agcDecay` as for spectrum_step.
void deep_block_step(ReceiverState& rx, float agcDecay);

// ln I0(x), the log of the modified Bessel function of order 0.
float log_bessel_i0(float x);

}  // namespace quorvel
