// A simulated HF path between two stations: sample-clock drift of the
// sender, Watterson two-path fading, a frequency offset, and white noise at
// the receiver, applied to mono samples at 12000 Hz.
//
// One model serves everything: StreamingChannel works block by block on a
// live stream (the simulated band, the soak), and apply_channel puts a whole
// recording through the same model (`jvkmodem channel`, the sensitivity
// sweep, the receiver tests). Definitions:
//
// - Signal power P: for a stream, the power of a full-scale sine (P = 0.5,
//   the tone generator's output), so that the noise is there whether anybody
//   transmits or not, as on a real band. For a recording, the mean square of
//   the input samples between the first and the last sample whose magnitude
//   exceeds 1/1000 of the input's peak, so that silence before and after a
//   transmission does not count; a recording with no signal at all (P = 0)
//   gets no noise.
// - SNR: P over the power of the noise that falls into `bandwidthHz` (2500 Hz
//   by default, the usual SSB figure). The noise is white Gaussian over the
//   whole band 0 ... 6000 Hz, so its total variance is
//   P / 10^(snr/10) * 6000 / bandwidthHz. Without an SNR no noise is added.
// - Drift (recordings only; a stream keeps its length): the sender's sample
//   clock runs fast by `driftPpm` parts per million (slow when negative). The
//   input is resampled (libsoxr, very high quality) from
//   12000 * (1 + ppm * 1e-6) Hz to 12000 Hz: the output is shorter by that
//   factor and every frequency higher by it.
// - The analytic signal, for fading and offset: x + j H{x}, H a 255-tap FIR
//   Hilbert transformer (Kaiser window, beta 8), whose gain is within 2e-4
//   of one from 150 to 5850 Hz (an offset leaves an image below -80 dB
//   there). The stream's output lags its input by the transformer's delay,
//   127 samples, whenever fading or an offset is on (latency());
//   apply_channel takes the lag out, so that a recording keeps its timing.
// - Offset: the analytic signal is multiplied by exp(j 2 pi offset t) and the
//   real part taken: a single-sideband shift with no image. The whole signal
//   moves up by `offsetHz` (down when negative).
// - Fading (Watterson model, two paths of equal mean power, the second
//   delayed): good 0.5 ms delay, 0.1 Hz Doppler spread; moderate 1 ms,
//   0.5 Hz; poor 2 ms, 1 Hz. Each path multiplies the analytic signal by its
//   own complex Gaussian tap process, independent of the other, whose power
//   spectrum is a Gaussian with standard deviation sigma = spread / 2 (the
//   spread is the two-sigma width). The taps are white Gaussian noise shaped
//   by a Gaussian filter at 12000/128 Hz and interpolated linearly to the
//   sample rate. Each tap has mean power 1/2, so the expected output power
//   equals the input power; over a run long against the fading the measured
//   power comes close to it (the noise is set against P, not against the
//   faded power of a particular run).
// - Order: drift, then fading and offset, then noise.
// - Determinism: the same input, options and seed give the same output,
//   however the stream is cut into blocks (std::mt19937_64 seeded from
//   `seed`, separate streams for taps and noise).
#pragma once

#include <complex>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel {

enum class Fading { None, Good, Moderate, Poor };

struct ChannelOptions {
  std::optional<double> snrDb;  // none: no noise
  double bandwidthHz = 2500.0;  // noise bandwidth the SNR refers to
  double offsetHz = 0.0;
  double driftPpm = 0.0;  // recordings only (apply_channel)
  Fading fading = Fading::None;
  std::uint64_t seed = 1;
};

// "none", "good", "moderate" or "poor"; false for anything else.
bool parse_fading(std::string_view name, Fading& out);
const char* fading_name(Fading f);

// What the options may be: the noise bandwidth is part of the band of 0 to
// 6000 Hz, at least 1 Hz (the SNR in 1 Hz); an offset moves a signal of the
// audio passband by at most half the band; a sound card's clock is off by a
// few hundred ppm at worst, so 1 % is plenty. Inside these ranges the noise
// on a full-scale signal stays far within what a float holds.
inline constexpr double kChannelSnrMinDb = -60.0, kChannelSnrMaxDb = 100.0;
inline constexpr double kChannelBandwidthMinHz = 1.0, kChannelBandwidthMaxHz = 6000.0;
inline constexpr double kChannelOffsetMaxHz = 3000.0;
inline constexpr double kChannelDriftMaxPpm = 10000.0;

// The power of a full-scale sine: what a stream's noise is set against.
inline constexpr double kFullScaleTonePower = 0.5;

// Checks the options; returns a one-line error, empty when they are usable.
std::string check_channel_options(const ChannelOptions& options);

// The signal power P of a recording as the channel measures it (see above).
double channel_signal_power(const std::vector<float>& samples);

// The channel on a live stream: fading, offset and noise (not the drift).
// Allocates at construction only.
class StreamingChannel {
 public:
  // The options must have passed check_channel_options; the noise is set
  // against `signalPower`.
  explicit StreamingChannel(const ChannelOptions& options, double signalPower = kFullScaleTonePower);
  // Processes `n` samples in place.
  void process(float* samples, std::size_t n);
  // Samples by which the output lags the input.
  int latency() const { return analytic_ ? kHilbertDelay : 0; }

  static constexpr int kHilbertTaps = 255;  // odd
  static constexpr int kHilbertDelay = (kHilbertTaps - 1) / 2;

 private:
  // The transformer's taps are zero at even distances from its middle; the
  // input is kept in two histories by the parity of the sample index, each
  // stored twice in a row so that the newest kHalf samples of either parity
  // lie side by side.
  static constexpr int kHalf = (kHilbertTaps + 1) / 2;
  struct Tap {
    std::vector<std::complex<double>> white;  // ring of white noise
    std::size_t pos = 0;
    std::complex<double> previous, next;
  };
  std::complex<double> next_analytic(float x);
  std::complex<double> tap_value(Tap& tap);

  bool analytic_ = false, fading_ = false, shifting_ = false, noisy_ = false;
  double phaseStep_ = 0.0;
  std::mt19937_64 tapRng_, noiseRng_;
  std::normal_distribution<double> tapGauss_, noise_;
  std::vector<double> hilbert_;     // kHalf coefficients, for x[n], x[n-2], ...
  std::vector<double> history_[2];  // 2 * kHalf each
  std::size_t historyPos_[2] = {0, 0};
  int nonZero_ = 0;  // samples in the histories that are not zero
  std::vector<std::complex<double>> delayed_;  // analytic signal, second path
  std::size_t delayedPos_ = 0;
  std::vector<double> doppler_;  // the taps' shaping filter
  Tap taps_[2];
  int tapPhase_ = 0;  // samples since the last tap update, 0..127
  std::uint64_t sampleIndex_ = 0;
};

// The channel's output for a recording `input` (mono, 12000 Hz), as long as
// the input after the drift. The options must have passed
// check_channel_options.
std::vector<float> apply_channel(const std::vector<float>& input, const ChannelOptions& options);

}  // namespace quorvel
