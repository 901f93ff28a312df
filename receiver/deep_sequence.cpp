#include "receiver/deep_sequence.h"

#include <algorithm>

#include "modem/mode_parameters.h"

namespace quorvel {

namespace {

// What may follow: A after a first symbol 0..14 or 27 (29, 30, 31), B after
// 15..26 (29, 30), C after 28 (29, 31), D after a second symbol (none); S on
// the first tone after no signal (any symbol, or the same tone again: a
// transmission starts on a tone that may straddle two periods).
enum Flag { kA = 0, kB = 1, kC = 2, kD = 3, kS = 4 };

int flag_after_first(int s) {
  if (s <= 14 || s == 27) return kA;
  if (s <= 26) return kB;
  return kC;
}

bool second_allowed(int flag, int s) {
  switch (flag) {
    case kA:
    case kS: return true;
    case kB: return s != 31;
    case kC: return s != 30;
    default: return false;
  }
}

}  // namespace

int DeepSequenceDecoder::move(int from, int to) {
  if (from == kSilence || to == kSilence || (from % kFlags == kS && from == to)) return kNoSymbol;
  return symbol_from_tones(from / kFlags, to / kFlags);
}

void DeepSequenceDecoder::reset(float tone, float silence) {
  metric_.fill(tone);
  metric_[kSilence] = silence;
  periods_ = 0;
  newest_ = 0;
}

void DeepSequenceDecoder::set_lag(int lag) { lag_ = std::clamp(lag, 0, kMaxLag - 1); }

int DeepSequenceDecoder::push(const std::array<float, kPositions>& ll, float silence, float enter, float leave) {
  // The best predecessor flag for each kind of move out of position p.
  struct Best {
    float value;
    int state;
  };
  std::array<std::array<Best, 4>, kPositions> best{};  // [p][0: any first, 1: 29, 2: 30, 3: 31]
  for (int p = 0; p < kPositions; ++p) {
    for (int k = 0; k < 4; ++k) best[p][k] = {kImpossible, -1};
    for (int f = 0; f < kFlags; ++f) {
      const int st = p * kFlags + f;
      const float m = metric_[static_cast<std::size_t>(st)];
      if (m > best[p][0].value) best[p][0] = {m, st};
      for (int s = 29; s <= 31; ++s)
        if (second_allowed(f, s) && m > best[p][s - 28].value) best[p][s - 28] = {m, st};
    }
  }

  const int slot = (newest_ + 1) % (kMaxLag + 1);
  auto& back = back_[static_cast<std::size_t>(slot)];
  std::array<float, kStates> next;
  next.fill(kImpossible);
  back.fill(-1);
  float top = kImpossible;
  // Out of the state without signal into any tone, whose next move may be
  // any symbol or none (the same tone once more).
  const float fromSilence = metric_[kSilence] > kImpossible ? metric_[kSilence] - leave : kImpossible;
  if (silence > kImpossible) {
    float m = fromSilence > kImpossible ? metric_[kSilence] : kImpossible;
    int from = kSilence;
    for (int st = 0; st < kToneStates; ++st)
      if (metric_[static_cast<std::size_t>(st)] > kImpossible && metric_[static_cast<std::size_t>(st)] - enter > m) {
        m = metric_[static_cast<std::size_t>(st)] - enter;
        from = st;
      }
    if (m > kImpossible) {
      next[kSilence] = m + silence;
      back[kSilence] = static_cast<std::int16_t>(from);
    }
  }
  for (int q = 0; q < kPositions; ++q) {
    const float here = ll[static_cast<std::size_t>(q)];
    if (here <= kImpossible) continue;
    if (silence > kImpossible) {
      const auto start = static_cast<std::size_t>(q * kFlags + kS);
      if (fromSilence > kImpossible) {
        next[start] = fromSilence + here;
        back[start] = static_cast<std::int16_t>(kSilence);
      }
      if (metric_[start] > kImpossible && metric_[start] + here > next[start]) {
        next[start] = metric_[start] + here;
        back[start] = static_cast<std::int16_t>(start);
      }
    }
    for (int p = std::max(0, q - 32); p <= std::min(kPositions - 1, q + 32); ++p) {
      // The 33 tones of a signal span 32 positions: no move is longer.
      const int s = symbol_from_tones(p, q);
      if (s < 0) continue;
      const Best& b = s <= 28 ? best[p][0] : best[p][s - 28];
      if (b.state < 0 || b.value <= kImpossible) continue;
      const int to = q * kFlags + (s <= 28 ? flag_after_first(s) : kD);
      const float v = b.value + here;
      if (v > next[static_cast<std::size_t>(to)]) {
        next[static_cast<std::size_t>(to)] = v;
        back[static_cast<std::size_t>(to)] = static_cast<std::int16_t>(b.state);
      }
    }
  }
  int bestState = 0;
  for (int st = 0; st < kStates; ++st)
    if (next[static_cast<std::size_t>(st)] > top) {
      top = next[static_cast<std::size_t>(st)];
      bestState = st;
    }
  if (top <= kImpossible) {  // nothing possible (no position allowed): start afresh
    reset();
    return -1;
  }
  for (int st = 0; st < kStates; ++st)
    if (next[static_cast<std::size_t>(st)] > kImpossible) next[static_cast<std::size_t>(st)] -= top;
  metric_ = next;
  bestState_ = bestState;
  newest_ = slot;
  ++periods_;
  if (periods_ < lag_ + 2) return -1;

  // Trace back `lag` periods, then one more for the move into that period.
  int st = bestState;
  int idx = newest_;
  for (int i = 0; i < lag_; ++i) {
    st = back_[static_cast<std::size_t>(idx)][static_cast<std::size_t>(st)];
    idx = (idx + kMaxLag) % (kMaxLag + 1);
    if (st < 0) return -1;
  }
  const int before = back_[static_cast<std::size_t>(idx)][static_cast<std::size_t>(st)];
  if (before < 0) return -1;
  return move(before, st);
}

int DeepSequenceDecoder::flush(int* out) {
  // Moves already decided: those into the periods up to `lag` back.
  const int pending = std::min(lag_, periods_ - 1);
  int count = 0;
  if (pending > 0) {
    std::array<int, kMaxLag + 1> states{};
    int st = bestState_;
    int idx = newest_;
    states[0] = st;
    for (int i = 1; i <= pending; ++i) {
      st = back_[static_cast<std::size_t>(idx)][static_cast<std::size_t>(st)];
      idx = (idx + kMaxLag) % (kMaxLag + 1);
      if (st < 0) break;
      states[static_cast<std::size_t>(i)] = st;
      count = i;
    }
    // states[count] is the oldest; the moves run from it to states[0].
    for (int i = count; i > 0; --i)
      out[count - i] = move(states[static_cast<std::size_t>(i)], states[static_cast<std::size_t>(i - 1)]);
  }
  reset();
  return count;
}

}  // namespace quorvel
