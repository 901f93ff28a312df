// A simulated HF path between two stations: sample-clock drift of the
// sender, Watterson two-path fading, a frequency offset, and white noise at
// the receiver, applied to mono samples at 12000 Hz.
//
// Definitions used throughout (the command `jvkmodem channel`, the tests and
// the sensitivity sweep all rely on them):
//
// - Signal power P: the mean square of the input samples between the first
//   and the last sample whose magnitude exceeds 1/1000 of the input's peak,
//   so that silence before and after a transmission does not count. A
//   full-scale sine (the tone generator's output) has P = 0.5.
// - SNR: P over the power of the noise that falls into `bandwidthHz` (2500 Hz
//   by default, the usual SSB figure). The noise is white Gaussian over the
//   whole band 0 ... 6000 Hz, so its total variance is
//   P / 10^(snr/10) * 6000 / bandwidthHz. Without an SNR no noise is added;
//   an input with no signal at all (P = 0) gets no noise either.
// - Drift: the sender's sample clock runs fast by `driftPpm` parts per
//   million (slow when negative). The input is resampled (libsoxr, very high
//   quality) from 12000 * (1 + ppm * 1e-6) Hz to 12000 Hz: the output is
//   shorter by that factor and every frequency higher by it.
// - Offset: the whole signal moves up by `offsetHz` (down when negative).
//   The analytic signal is formed by a Hilbert transform (FFT of the whole,
//   zero-padded input; negative frequencies cleared), multiplied by
//   exp(j 2 pi offset t), and the real part taken: a single-sideband shift
//   with no image.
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
// - Order: drift, then fading and offset, then noise. The output has the
//   length of the resampled input.
// - Determinism: the same input, options and seed give the same output
//   (std::mt19937_64 seeded from `seed`, separate streams for taps and noise).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel {

enum class Fading { None, Good, Moderate, Poor };

struct ChannelOptions {
  std::optional<double> snrDb;  // none: no noise
  double bandwidthHz = 2500.0;  // noise bandwidth the SNR refers to
  double offsetHz = 0.0;
  double driftPpm = 0.0;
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

// Checks the options; returns a one-line error, empty when they are usable.
std::string check_channel_options(const ChannelOptions& options);

// The signal power P of `samples` as the channel measures it (see above).
double channel_signal_power(const std::vector<float>& samples);

// The channel's output for `input` (mono, 12000 Hz). The options must have
// passed check_channel_options.
std::vector<float> apply_channel(const std::vector<float>& input, const ChannelOptions& options);

}  // namespace quorvel
