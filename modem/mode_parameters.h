// The definition of the JVK signal: sample rate, tone plan and symbol clock
// (the speeds are in modem/speed.h).
#pragma once

#include "common/relaxed.h"

#include <atomic>
#include <cstdint>

namespace quorvel {

inline constexpr double kBinWidthHz = 2.9296875;  // 12000 / 4096
inline constexpr double kBaseFrequencyHz = 1000.0;
inline constexpr int kToneCount = 33;
inline constexpr int kSymbolCount = 32;
// The tone generator uses this shortened two-pi both for the phase step and
// for the phase wrap.
inline constexpr double kTwoPi = 6.28318;
inline constexpr float kTwoPiF = 6.28318f;

struct ModeParameters {
  std::int32_t sampleRate = 12000;
  // Written by the window thread (menu) and the receive thread (remote speed
  // command), read by the output thread every sample.
  Relaxed<float> speedFactor{1.0f};
  std::int32_t toneStep = 3;
};

// Frequency of tone index k (0..32) in Hz.
double tone_frequency(const ModeParameters& mode, int k);

// Tone after sending symbol value s from tone `previous`.
constexpr int next_tone(int previous, int symbol) { return (previous + symbol + 1) % kToneCount; }

// Symbol value carried by a move from tone p to tone q (0..31); -1 for a
// move of no whole step (the same tone, or 33 steps).
constexpr int symbol_from_tones(int p, int q) { return (((q - p) % kToneCount + kToneCount) % kToneCount) - 1; }

}  // namespace quorvel
