// The simulated band's channel between the transmitting stations and one
// receiving station, working block by block on a live stream: two-path
// Watterson fading, a frequency offset and white noise, with the same
// definitions as the file channel (tools/channel.h):
//
// - The noise is set against a full-scale tone (P = 0.5): its power in
//   `bandwidthHz` is 0.5 / 10^(snr/10), white over 0 ... 6000 Hz. It is
//   there whether anybody transmits or not, as on a real band.
// - Fading: two paths of equal mean power, the second delayed (good 0.5 ms,
//   0.1 Hz spread; moderate 1 ms, 0.5 Hz; poor 2 ms, 1 Hz), each multiplied
//   by its own complex Gaussian tap with a Gaussian Doppler spectrum of
//   standard deviation spread / 2, generated at 12000/128 Hz and
//   interpolated linearly.
// - Offset: the analytic signal (a 255-tap FIR Hilbert transformer) is
//   mixed up by `offsetHz`; the real part is kept.
#pragma once

#include <complex>
#include <cstdint>
#include <optional>
#include <random>
#include <vector>

#include "tools/channel.h"

namespace quorvel {

class StreamingChannel {
 public:
  StreamingChannel(std::optional<double> snrDb, Fading fading, double offsetHz, std::uint64_t seed,
                   double bandwidthHz = 2500.0);
  // Processes `n` samples in place.
  void process(float* samples, int n);

 private:
  struct Tap {
    std::vector<std::complex<double>> white;  // ring of white noise
    std::size_t pos = 0;
    std::complex<double> previous, next;
  };
  std::complex<double> tap_value(Tap& tap);
  std::complex<double> analytic(float x);

  std::optional<double> snrDb_;
  double noiseSigma_ = 0.0;
  bool fading_ = false, shifting_ = false;
  double offsetHz_ = 0.0;
  int delay_ = 0;
  std::mt19937_64 noiseRng_, tapRng_;
  std::normal_distribution<double> gauss_{0.0, 1.0};
  // Hilbert transformer: input history and coefficients.
  std::vector<double> hilbert_;
  std::vector<double> history_;
  std::size_t historyPos_ = 0;
  int nonZero_ = 0;  // samples in history_ that are not zero
  // Analytic history for the delayed path.
  std::vector<std::complex<double>> analyticRing_;
  std::size_t analyticPos_ = 0;
  // Doppler filter shared by both taps.
  std::vector<double> doppler_;
  Tap taps_[2];
  int tapPhase_ = 0;  // samples since the last tap update, 0..127
  std::uint64_t sampleIndex_ = 0;
};

}  // namespace quorvel
