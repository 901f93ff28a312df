/*
 * Applies the channel to a mono stream at 12000 samples per second, block by block, and keeps
 * every filter and generator state between calls so blocks join seamlessly. When there is fading
 * or an offset, each sample first becomes an analytic sample through the Hilbert transformer.
 * Fading mixes that sample with its delayed copy through two slowly varying complex taps; the
 * offset multiplies it by a rotating phasor; the real part is kept. Noise is added last.
 */
#include "tools/sim_channel.h"

#include <cmath>

namespace quorvel {

namespace {
constexpr double kPi = 3.14159265358979323846;
constexpr int kHilbertTaps = 255;  // odd; delay (kHilbertTaps - 1) / 2
constexpr int kTapDecimation = 128;
constexpr double kRate = 12000.0;
}  // namespace

StreamingChannel::StreamingChannel(std::optional<double> snrDb, Fading fading, double offsetHz, std::uint64_t seed,
                                   double bandwidthHz)
    : snrDb_(snrDb), offsetHz_(offsetHz), noiseRng_(seed * 2 + 1), tapRng_(seed * 2 + 2) {
  // White noise of total power sigma^2 over 0 ... 6000 Hz puts 0.5 / 10^(snr/10) into bandwidthHz.
  // At 0 dB and 2500 Hz, sigma^2 = 0.5 * 6000 / 2500 = 1.2.
  if (snrDb_) noiseSigma_ = std::sqrt(0.5 / std::pow(10.0, *snrDb_ / 10.0) * 6000.0 / bandwidthHz);
  double spread = 0.0, delayMs = 0.0;
  switch (fading) {
    case Fading::None: break;
    case Fading::Good:
      spread = 0.1;
      delayMs = 0.5;
      break;
    case Fading::Moderate:
      spread = 0.5;
      delayMs = 1.0;
      break;
    case Fading::Poor:
      spread = 1.0;
      delayMs = 2.0;
      break;
  }
  fading_ = fading != Fading::None;
  shifting_ = offsetHz != 0.0;
  // With neither fading nor offset, only noise is applied and no filters are built.
  if (!fading_ && !shifting_) return;

  // Windowed ideal Hilbert transformer: h[k] = 2 / (pi k) for odd k.
  hilbert_.assign(kHilbertTaps, 0.0);
  const int mid = (kHilbertTaps - 1) / 2;
  for (int i = 0; i < kHilbertTaps; ++i) {
    const int k = i - mid;
    if (k % 2 == 0) continue;
    const double w = 0.54 - 0.46 * std::cos(2 * kPi * i / (kHilbertTaps - 1));
    hilbert_[static_cast<std::size_t>(i)] = 2.0 / (kPi * k) * w;
  }
  history_.assign(kHilbertTaps, 0.0);
  // Path delay in samples: poor's 2 ms gives 24. The ring holds 25, so the slot after the newest
  // holds the sample written 24 samples earlier.
  delay_ = static_cast<int>(std::lround(delayMs * kRate / 1000.0));
  analyticRing_.assign(static_cast<std::size_t>(delay_ + 1), {0.0, 0.0});

  if (fading_) {
    const double tapRate = kRate / kTapDecimation;
    // A Gaussian Doppler spectrum of deviation spread/2 Hz means a Gaussian impulse response of
    // deviation 1 / (2 pi spread/2) s, counted here in samples at 93.75 Hz. For poor that is about
    // 29.8 samples, so half = 105 and there are 211 coefficients.
    const double sigmaSamples = tapRate / (2 * kPi * (spread / 2));
    const int half = static_cast<int>(std::ceil(3.5 * sigmaSamples));
    doppler_.resize(static_cast<std::size_t>(2 * half + 1));
    double energy = 0.0;
    for (int i = -half; i <= half; ++i) {
      const double v = std::exp(-0.5 * (i / sigmaSamples) * (i / sigmaSamples));
      doppler_[static_cast<std::size_t>(i + half)] = v;
      energy += v * v;
    }
    for (auto& v : doppler_) v /= std::sqrt(energy);
    for (auto& tap : taps_) {
      tap.white.resize(doppler_.size());
      for (auto& w : tap.white) w = {gauss_(tapRng_) * 0.5, gauss_(tapRng_) * 0.5};
      tap.previous = tap_value(tap);
      tap.next = tap_value(tap);
    }
  }
}

std::complex<double> StreamingChannel::tap_value(Tap& tap) {
  // Shift in one new white sample and filter; E|w|^2 = 1/2 and unit filter
  // energy give each tap mean power 1/2.
  tap.white[tap.pos] = {gauss_(tapRng_) * 0.5, gauss_(tapRng_) * 0.5};
  tap.pos = (tap.pos + 1) % tap.white.size();
  // The ring from its oldest sample on, in two straight runs.
  std::complex<double> acc{0.0, 0.0};
  // After the write, pos is the oldest sample. With n = 5 and pos = 2, the sum takes white[2..4]
  // and then white[0..1] against doppler_[0..4].
  const std::size_t n = doppler_.size(), first = n - tap.pos;
  for (std::size_t i = 0; i < first; ++i) acc += doppler_[i] * tap.white[tap.pos + i];
  for (std::size_t i = first; i < n; ++i) acc += doppler_[i] * tap.white[i - first];
  return acc;
}

std::complex<double> StreamingChannel::analytic(float x) {
  const double old = history_[historyPos_];
  nonZero_ += (x != 0.0f) - (old != 0.0);
  history_[historyPos_] = x;
  historyPos_ = (historyPos_ + 1) % history_.size();
  // historyPos_ now marks the oldest sample, so 127 further on is the transformer's centre, which
  // aligns the real part with the filtered imaginary part.
  const std::size_t delayed = (historyPos_ + (kHilbertTaps - 1) / 2) % history_.size();
  // A silent band: every product would be zero.
  if (nonZero_ == 0) return {history_[delayed], 0.0};
  // Oldest sample first; only the odd taps of the transformer are not zero
  // (every second one, starting with the oldest sample).
  double h = 0.0;
  for (int i = 0; i < kHilbertTaps; i += 2) {
    std::size_t j = historyPos_ + static_cast<std::size_t>(i);
    if (j >= history_.size()) j -= history_.size();
    h += hilbert_[static_cast<std::size_t>(kHilbertTaps - 1 - i)] * history_[j];
  }
  return {history_[delayed], h};
}

void StreamingChannel::process(float* s, int n) {
  for (int i = 0; i < n; ++i) {
    double y = s[i];
    if (fading_ || shifting_) {
      std::complex<double> a = analytic(s[i]);
      if (fading_) {
        analyticRing_[analyticPos_] = a;
        const std::size_t older = (analyticPos_ + 1) % analyticRing_.size();  // delay_ samples ago
        analyticPos_ = older;
        // Taps are refreshed every 128 samples; f runs from 0 to 127/128 and interpolates linearly
        // between the last two values.
        const double f = static_cast<double>(tapPhase_) / kTapDecimation;
        const auto g1 = taps_[0].previous + f * (taps_[0].next - taps_[0].previous);
        const auto g2 = taps_[1].previous + f * (taps_[1].next - taps_[1].previous);
        a = g1 * a + g2 * analyticRing_[older];
        if (++tapPhase_ == kTapDecimation) {
          tapPhase_ = 0;
          for (auto& tap : taps_) {
            tap.previous = tap.next;
            tap.next = tap_value(tap);
          }
        }
      }
      if (shifting_) {
        // sampleIndex_ counts every sample processed, so the mixer's phase carries on across
        // blocks.
        const double phase = 2 * kPi * offsetHz_ * static_cast<double>(sampleIndex_) / kRate;
        a *= std::complex<double>(std::cos(phase), std::sin(phase));
      }
      y = a.real();
    }
    // Noise goes in after fading and offset, so it is never faded, and it is added whether or not
    // anything is being sent.
    if (snrDb_) y += noiseSigma_ * gauss_(noiseRng_);
    s[i] = static_cast<float>(y);
    ++sampleIndex_;
  }
}

}  // namespace quorvel
