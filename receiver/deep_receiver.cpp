#include "receiver/deep_receiver.h"

#include <algorithm>
#include <cmath>

#include "receiver/receiver.h"
#include "modem/mode_parameters.h"

namespace quorvel {

namespace {

constexpr float kCircle = 6.28318530718f;
constexpr int kCentrePosition = DeepSequenceDecoder::kPositions / 2;  // position of tone 16 of the plan
constexpr int kGroupTones = 33;
// A symbol period whose level lies this far (30 dB) from the level the
// receiver has learnt is a click, a burst, or the start or the end of a loud
// stretch: nothing is decided from it and none of the averages learns from
// it. Only when it lasts kLevelJumpPeriods periods is the new level taken,
// and the averages start again from it (instead of taking minutes to decay
// from a sample of 1e30).
constexpr float kLevelJump = 1000.0f;
constexpr int kLevelJumpPeriods = 3;
// Limits that keep the averages finite whatever the input: the squelch
// ratio (300 dB) and the weight of one frequency measurement.
constexpr float kMaxRatio = 1e30f;
constexpr float kMaxFrequencyWeight = 1e8f;

float to_db(float ratio) { return 10.0f * std::log10(std::max(ratio, 1e-8f)); }

}  // namespace

float log_bessel_i0(float x) {
  // Abramowitz and Stegun 9.8.1 and 9.8.2.
  const double ax = std::fabs(static_cast<double>(x));
  if (ax < 3.75) {
    const double t = (ax / 3.75) * (ax / 3.75);
    const double i0 =
        1.0 + t * (3.5156229 + t * (3.0899424 + t * (1.2067492 + t * (0.2659732 + t * (0.0360768 + t * 0.0045813)))));
    return static_cast<float>(std::log(i0));
  }
  const double t = 3.75 / ax;
  const double p =
      0.39894228 +
      t * (0.01328592 +
           t * (0.00225319 +
                t * (-0.00157565 +
                     t * (0.00916281 + t * (-0.02057706 + t * (0.02635537 + t * (-0.01647633 + t * 0.00392377)))))));
  return static_cast<float>(ax - 0.5 * std::log(ax) + std::log(p));
}

void select_receiver(ReceiverState& receiver, ReceiverKind kind) { receiver.kind.store(static_cast<int>(kind)); }

ReceiverKind selected_receiver(const ReceiverState& receiver) {
  return receiver.kind.load() == static_cast<int>(ReceiverKind::Deep) ? ReceiverKind::Deep : ReceiverKind::Standard;
}

DeepReceiver::DeepReceiver() : history_(std::make_unique<History>()) { reset(); }

void DeepReceiver::reset() {
  restart_sequence(true);
  sequence_.set_lag(tuning.lag);
  front_.reset();
  speedFactor_ = 0.0f;
  hopCount_ = 0;
  nextDecision_ = 0;
  timing_.fill(0.0f);
  tone_.fill(0.0f);
  groupAverage_.fill(0.0f);
  group_ = 0;
  groupSize_ = kPositions;
  strongest_ = kCentrePosition;
  noise_ = signal_ = 0.0f;
  plainSignal_ = rampSignal_ = rampShare_ = 0.0f;
  frequencyError_ = {0.0f, 0.0f};
  periods_ = 0;
  ratio_.fill(0.0f);
  levelDb_ = nextLevelDb_ = -80.0f;
  decidedCount_ = 0;
  levelJumps_ = 0;
  levelJumpUp_ = false;
  inSilence_ = true;
}

bool DeepReceiver::state_finite() const {
  float sum = noise_ + signal_ + rampShare_ + plainSignal_ + rampSignal_ + frequencyError_.real() +
              frequencyError_.imag() + levelDb_ + nextLevelDb_;
  for (const float t : timing_) sum += t;
  for (const float g : groupAverage_) sum += g;
  return std::isfinite(sum) && std::isfinite(front_.offset());
}

void DeepReceiver::restart_averages(float noise) {
  noise_ = noise;
  signal_ = 0.0f;
  plainSignal_ = rampSignal_ = rampShare_ = 0.0f;
  timing_.fill(0.0f);
  groupAverage_.fill(0.0f);
  frequencyError_ = {0.0f, 0.0f};
  jumpCandidate_ = -1;
  jumpCount_ = 0;
  levelJumps_ = 0;
}

void DeepReceiver::configure(float speedFactor) {
  speedFactor_ = speedFactor;
  const int symbol = std::clamp(static_cast<int>(std::lround(128.0f * speedFactor)), 32, kDeepMaxSymbol);
  front_.set_symbol_length(symbol);
  phases_ = symbol / kDeepHopBaseband;
  timing_.fill(0.0f);
  restart_sequence(true);
  sequence_.set_lag(tuning.lag);
  nextDecision_ = hopCount_ + phases_;
}

void DeepReceiver::block(const float* samples, float speedFactor) {
  // Whatever came in, no estimate stays out of range: a state that is not a
  // finite number starts again from the beginning.
  if (!state_finite()) reset();
  if (speedFactor != speedFactor_) configure(speedFactor);
  if (sequence_.lag() != tuning.lag) sequence_.set_lag(tuning.lag);
  decidedCount_ = 0;
  levelDb_ = nextLevelDb_;
  for (int h = 0; h < kBlockLength / kDeepHop; ++h) hop(samples + h * kDeepHop);
}

void DeepReceiver::hop(const float* samples) {
  front_.set_ramp(tuning.ramp);
  front_.hop(samples);
  for (int p = 0; p < kPositions; ++p) {
    const auto i = static_cast<std::size_t>(p);
    const int b = kDeepBinsPerTone * (p - kCentrePosition);
    plain_[i] = front_.bin(b);
    rampEnergy_[i] = tuning.ramp ? front_.ramp_bin(b) : 0.0f;
    tone_[i] = plain_[i] + rampShare_ * rampEnergy_[i];
  }
  (*history_)[static_cast<std::size_t>(hopCount_ % kHistoryHops)] = tone_;
  float strongest = -1.0f, weakest = 0.0f;
  for (int p = group_; p < group_ + groupSize_; ++p) {
    const float e = tone_[static_cast<std::size_t>(p)];
    if (e > strongest) {
      strongest = e;
      strongest_ = p;
    }
    weakest = p == group_ ? e : std::min(weakest, e);
  }
  // Timing: the phase within the symbol at which the strongest tone peaks.
  // A click raises every tone far above the noise; the timing does not
  // learn from it.
  const int phase = static_cast<int>(hopCount_ % phases_);
  if (!(noise_ > 0.0f && weakest > kLevelJump * noise_)) {
    float& t = timing_[static_cast<std::size_t>(phase)];
    t += tuning.timingAlpha * (plain_[static_cast<std::size_t>(strongest_)] - t);
  }

  if (hopCount_ >= nextDecision_) {
    decide();
    int best = 0;
    for (int i = 1; i < phases_; ++i)
      if (timing_[static_cast<std::size_t>(i)] > timing_[static_cast<std::size_t>(best)]) best = i;
    int d = best - phase;
    if (d >= phases_ / 2) d -= phases_;
    if (d < -phases_ / 2) d += phases_;
    int adjust = 0;
    if (d != 0) {
      // Small steps follow drift; a clearly better phase far away (a new
      // transmission) is taken at once once it stood out a few times.
      const bool far = std::abs(d) >= 3 && timing_[static_cast<std::size_t>(best)] >
                                               tuning.jumpRatio * timing_[static_cast<std::size_t>(phase)];
      if (far) {
        jumpCount_ = std::abs(best - jumpCandidate_) <= 1 ? jumpCount_ + 1 : 1;
        jumpCandidate_ = best;
      } else {
        jumpCount_ = 0;
      }
      if (far && jumpCount_ >= tuning.jumpPersistence) {
        adjust = d;
        jumpCount_ = 0;
        // The symbols not yet decided were heard at the wrong time: decide
        // them again from the history, at the new timing.
        const int lag = sequence_.lag();
        if (d < 0) {
          redecide(hopCount_ + d, lag + 1);
        } else {
          redecide(hopCount_ + d - phases_, lag);
          adjust = d - phases_;  // the period ending at hopCount_ + d is decided next
        }
      } else {
        adjust = d > 0 ? 1 : -1;
      }
    }
    nextDecision_ = hopCount_ + phases_ + adjust;
  }
  ++hopCount_;
}

float DeepReceiver::symbol_level(std::int64_t period, int reach) const {
  // The median of the period and its `reach` neighbours on either side, of
  // those known (of an even count the lower middle one).
  reach = std::clamp(reach, 0, kMaxReach);
  float v[2 * kMaxReach + 1];
  int n = 0;
  for (std::int64_t j = period - reach; j <= period + reach; ++j)
    if (j >= 0 && j < periods_ && j > periods_ - kRatioRing) v[n++] = ratio_[static_cast<std::size_t>(j % kRatioRing)];
  if (n == 0) return 0.0f;
  std::nth_element(v, v + (n - 1) / 2, v + n);
  return v[(n - 1) / 2];
}

std::array<float, DeepSequenceDecoder::kPositions> DeepReceiver::likelihoods(
    const std::array<float, kPositions>& tones) const {
  // ln I0(2 sqrt(E S) / N): a tone of energy E against noise N per bin, the
  // signal having energy S.
  std::array<float, kPositions> ll;
  ll.fill(DeepSequenceDecoder::kImpossible);
  const float noise = noise_with_ramp();
  const float scale = 2.0f * std::sqrt(std::max(signal_, noise * 0.5f)) / noise;
  for (int p = group_; p < group_ + groupSize_; ++p)
    ll[static_cast<std::size_t>(p)] = log_bessel_i0(scale * std::sqrt(tones[static_cast<std::size_t>(p)]));
  return ll;
}

void DeepReceiver::redecide(std::int64_t newestEnd, int periods) {
  // The sequence decoder starts again from the period whose move was
  // decided last, on the periods of the new timing; what it has not decided
  // yet it decides afresh.
  restart_sequence(inSilence_);
  for (int j = periods - 1; j >= 0; --j) {
    const std::int64_t end = newestEnd - static_cast<std::int64_t>(j) * phases_;
    if (end < 0 || hopCount_ - end >= kHistoryHops) continue;
    (void)sequence_.push(likelihoods((*history_)[static_cast<std::size_t>(end % kHistoryHops)]), silence_likelihood(),
                         tuning.silenceCost, tuning.silenceCost);
  }
}

bool DeepReceiver::heard(std::int64_t period) const {
  return symbol_level(period, 1) >= std::pow(10.0f, tuning.gateDb / 10.0f);
}

int DeepReceiver::symbol_or_gap(std::int64_t period, int symbol) const {
  return symbol >= 0 && heard(period) ? symbol : kDeepGap;
}

void DeepReceiver::restart_sequence(bool silent) {
  // With the state without signal, the paths start where the signal was:
  // in it (a tone must pay for leaving it) or on a tone.
  const float cost = tuning.silenceState ? tuning.silenceCost : 0.0f;
  sequence_.reset(silent ? -cost : 0.0f, silent ? 0.0f : -cost);
}

float DeepReceiver::silence_likelihood() const {
  // Against ln I0(2 sqrt(E S) / N) of a tone: no signal at all scores the
  // signal's energy over the noise (the term the tones leave out), counted
  // up to the level of a weak signal (a strong one fades far below its
  // average without falling silent), plus what a tone gains from being
  // chosen among the positions.
  if (!tuning.silenceState) return DeepSequenceDecoder::kImpossible;
  const float noise = noise_with_ramp();
  return std::min(std::max(signal_, noise * 0.5f) / noise, tuning.silenceCap) + tuning.silenceBias;
}

void DeepReceiver::decide_nothing() {
  // What is pending is decided, then a gap ends any pending character.
  int pending[DeepSequenceDecoder::kMaxLag + 1];
  const int n = sequence_.flush(pending);
  restart_sequence(true);
  inSilence_ = true;
  // pending[i] is the move into period periods_ - n + i.
  for (int i = 0; i < n && decidedCount_ + 1 < static_cast<int>(decided_.size()); ++i)
    decided_[static_cast<std::size_t>(decidedCount_++)] = symbol_or_gap(periods_ - n + i, pending[i]);
  if (n > 0) decided_[static_cast<std::size_t>(decidedCount_++)] = kDeepGap;
}

void DeepReceiver::decide() {
  const auto g = static_cast<std::size_t>(group_);
  const float strongest = plain_[static_cast<std::size_t>(strongest_)];
  // Noise: the median of the 33 tone bins (one of them carries the signal).
  std::array<float, kPositions> sorted;
  const auto n = static_cast<std::size_t>(groupSize_);
  std::copy(plain_.begin() + static_cast<std::ptrdiff_t>(g), plain_.begin() + static_cast<std::ptrdiff_t>(g + n),
            sorted.begin());
  std::nth_element(sorted.begin(), sorted.begin() + n / 2, sorted.begin() + n);
  const float noise = sorted[n / 2] / 0.6931472f;
  if (!(strongest > 1e-20f) || !(noise > 0.0f)) {  // digital silence: decide what is pending, then nothing
    decide_nothing();
    return;
  }
  // A jump of the level: up, the noise far above what was learnt (a click
  // raises every tone bin); down, the noise and the strongest tone both far
  // below it (the end of a loud stretch that was taken as the level; a
  // clean signal's noise bins alone vary that much with the timing).
  const float learnt = *std::max_element(timing_.begin(), timing_.begin() + phases_);
  const bool up = noise_ > 0.0f && noise > kLevelJump * noise_;
  const bool down = kLevelJump * noise < noise_ && kLevelJump * strongest < learnt;
  if (up || down) {
    levelJumps_ = levelJumps_ > 0 && up == levelJumpUp_ ? levelJumps_ + 1 : 1;
    levelJumpUp_ = up;
    if (levelJumps_ < kLevelJumpPeriods) {
      decide_nothing();
      return;
    }
    restart_averages(noise);
  } else {
    levelJumps_ = 0;
  }
  if (noise_ <= 0.0f)
    noise_ = noise;
  else
    noise_ += tuning.noiseAlpha * (noise - noise_);
  const float ratio = std::min(strongest / noise_, kMaxRatio);
  learn_ramp_share();
  signal_ +=
      tuning.signalAlpha * (std::max(tone_[static_cast<std::size_t>(strongest_)] - noise_with_ramp(), 0.0f) - signal_);

  const std::array<float, kPositions> ll = likelihoods(tone_);
  ratio_[static_cast<std::size_t>(periods_ % kRatioRing)] = ratio;
  const int symbol = sequence_.push(ll, silence_likelihood(), tuning.silenceCost, tuning.silenceCost);
  ++periods_;

  // Frequency: where the strongest tone lies between the bins of the plan,
  // a circular average weighted by strength; the oscillator follows.
  // The strongest bin anywhere among the positions (also between the tone
  // bins, where a signal off the grid lies before the oscillator found it).
  const int lowBin = kDeepBinsPerTone * (group_ - kCentrePosition) - 3;
  const int highBin = kDeepBinsPerTone * (group_ + groupSize_ - 1 - kCentrePosition) + 3;
  int bb = lowBin;
  for (int b = lowBin + 1; b <= highBin; ++b)
    if (front_.bin(b) > front_.bin(bb)) bb = b;
  // Only bins well above anything noise gives (about 11.5 dB) steer.
  const float weight = std::min(front_.bin(bb) / noise_ - 14.0f, kMaxFrequencyWeight);
  if (weight > 0.0f) {
    const int b0 = kDeepBinsPerTone * static_cast<int>(std::lround(static_cast<double>(bb) / kDeepBinsPerTone));
    const float l = std::sqrt(front_.bin(bb - 1)), c = std::sqrt(front_.bin(bb)), r = std::sqrt(front_.bin(bb + 1));
    const float den = l - 2.0f * c + r;
    const float delta = den < 0.0f ? 0.5f * (l - r) / den : 0.0f;
    const float residue = static_cast<float>(bb - b0) + delta;
    frequencyError_ = (1.0f - tuning.frequencyAlpha) * frequencyError_ +
                      tuning.frequencyAlpha * weight * std::polar(1.0f, kCircle * residue / kDeepBinsPerTone);
    const float error = std::arg(frequencyError_) * kDeepBinsPerTone / kCircle;
    const float correction = 0.5f * error;
    front_.shift_offset(correction * kDeepBinHz);
    frequencyError_ *= std::polar(1.0f, -kCircle * correction / kDeepBinsPerTone);
  }

  // The 33 positions of the signal: the strongest run of 33 on average.
  for (int p = 0; p < kPositions; ++p)
    groupAverage_[static_cast<std::size_t>(p)] +=
        tuning.groupAlpha * (tone_[static_cast<std::size_t>(p)] - groupAverage_[static_cast<std::size_t>(p)]);
  float sum = 0.0f;
  for (int p = 0; p < kGroupTones; ++p) sum += groupAverage_[static_cast<std::size_t>(p)];
  float bestSum = sum, currentSum = 0.0f;
  int best = 0;
  for (int start = 0; start + kGroupTones <= kPositions; ++start) {
    if (start > 0)
      sum += groupAverage_[static_cast<std::size_t>(start + kGroupTones - 1)] -
             groupAverage_[static_cast<std::size_t>(start - 1)];
    if (start == group_) currentSum = sum;
    if (sum > bestSum) {
      bestSum = sum;
      best = start;
    }
  }
  if (tuning.findGroup && bestSum > 1.1f * currentSum) {
    group_ = best;
    groupSize_ = kGroupTones;
  }

  if (symbol != -1) inSilence_ = symbol == DeepSequenceDecoder::kNoSymbol;
  if (symbol != -1 && decidedCount_ < static_cast<int>(decided_.size())) {
    const std::int64_t period = periods_ - 1 - sequence_.lag();
    // No symbol where no signal is heard; the gap ends a pending character.
    decided_[static_cast<std::size_t>(decidedCount_++)] = symbol_or_gap(period, symbol);
    levelDb_ = to_db(symbol_level(period, tuning.squelchReach)) - tuning.squelchDb - 28.0f;
    nextLevelDb_ = to_db(symbol_level(period + 1, tuning.squelchReach)) - tuning.squelchDb - 28.0f;
  }
}

void DeepReceiver::learn_ramp_share() {
  // A tone whose strength or phase changes within the symbol (fading)
  // leaves part of its energy outside the plain matched filter, in the
  // ramp-weighted one; a steady tone leaves none there. Each part of the
  // energy counts as far as it stands above the noise (its weight in the
  // optimum detector for such a tone is share / (share + noise)), so that
  // on a steady signal the ramp adds nothing but noise and is left out.
  if (!tuning.ramp) {
    rampShare_ = 0.0f;
    return;
  }
  if (tuning.rampWeight >= 0.0f) {
    rampShare_ = tuning.rampWeight;
    return;
  }
  const auto s = static_cast<std::size_t>(strongest_);
  plainSignal_ += tuning.rampAlpha * (std::max(plain_[s] - noise_, 0.0f) - plainSignal_);
  rampSignal_ += tuning.rampAlpha * (rampEnergy_[s] - noise_ - rampSignal_);
  const float plain = plainSignal_ / (plainSignal_ + noise_);
  const float changing = std::max(rampSignal_ - tuning.rampMargin * noise_, 0.0f);
  const float ramp = changing / (changing + noise_);
  rampShare_ = plain > 0.0f ? std::min(ramp / plain, 1.0f) : 0.0f;
}

int DeepReceiver::display_bin() const {
  const double hz = kDeepCentreHz + front_.offset() + (strongest_ - kCentrePosition) * 8.7890625;
  return std::clamp(static_cast<int>(std::lround(hz / 2.9296875)), 0, kSpectrumBins - 1);
}

void deep_block_step(ReceiverState& rx, float agcDecay) {
  DeepReceiver& deep = *rx.deep;
  deep.block(rx.arrays->BlockBuffer.data(), rx.mode->speedFactor.load());
  // The display's spectra, as the standard receiver makes them.
  spectrum_step(rx, agcDecay);
  rx.blockCount.fetch_add(1);
  update_speed_estimate(rx);
  level_step(rx, std::max(static_cast<float>(std::pow(10.0, deep.level_db() / 20.0)), 0.0001f));
  rx.arrays->PeakMarks[static_cast<std::size_t>(deep.display_bin())] = 255.0f;
  publish_spectrum(rx);
  for (int i = 0; i < deep.decided_count(); ++i) {
    const int s = deep.decided(i);
    if (s != kDeepGap) {
      deliver_symbol(rx, s);
    } else if (rx.PreviousSymbol <= 28) {
      // Nothing follows the pending symbol: it was a character alone.
      deliver_symbol(rx, 0);
      rx.PreviousSymbol = 29;
    }
  }
  rx.PreviousToneBin = rx.AcceptedToneBin;
}

}  // namespace quorvel
