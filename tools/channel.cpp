#include "tools/channel.h"

#include <soxr.h>

#include <algorithm>
#include <cmath>

namespace quorvel {

namespace {

constexpr double kSampleRate = 12000.0;
constexpr double kPi = 3.14159265358979323846;
constexpr int kTapDecimation = 128;  // tap processes run at 12000/128 Hz

struct FadingProfile {
  double delaySeconds;
  double spreadHz;
};

FadingProfile profile_of(Fading f) {
  switch (f) {
    case Fading::Good: return {0.0005, 0.1};
    case Fading::Moderate: return {0.001, 0.5};
    case Fading::Poor: return {0.002, 1.0};
    case Fading::None: break;
  }
  return {0.0, 0.0};
}

// The zeroth-order modified Bessel function of the first kind, for the
// Kaiser window.
double bessel_i0(double x) {
  double sum = 1.0, term = 1.0;
  for (int k = 1; k < 60 && term > 1e-17 * sum; ++k) {
    term *= (x / (2.0 * k)) * (x / (2.0 * k));
    sum += term;
  }
  return sum;
}

std::vector<float> resample_for_drift(const std::vector<float>& x, double ppm) {
  const double inRate = kSampleRate * (1.0 + ppm * 1e-6);
  const std::size_t outLen =
      static_cast<std::size_t>(std::llround(static_cast<double>(x.size()) * kSampleRate / inRate));
  std::vector<float> y(outLen + 64);
  // Interleaved float in and out (soxr's default), very high quality.
  const auto quality = soxr_quality_spec(SOXR_VHQ, 0);
  std::size_t done = 0;
  const soxr_error_t err = soxr_oneshot(inRate, kSampleRate, 1, x.data(), x.size(), nullptr, y.data(), y.size(), &done,
                                        nullptr, &quality, nullptr);
  if (err) return {};
  y.resize(std::min(done, outLen));
  y.resize(outLen, 0.0f);
  return y;
}

}  // namespace

bool parse_fading(std::string_view name, Fading& out) {
  if (name == "none")
    out = Fading::None;
  else if (name == "good")
    out = Fading::Good;
  else if (name == "moderate")
    out = Fading::Moderate;
  else if (name == "poor")
    out = Fading::Poor;
  else
    return false;
  return true;
}

const char* fading_name(Fading f) {
  switch (f) {
    case Fading::Good: return "good";
    case Fading::Moderate: return "moderate";
    case Fading::Poor: return "poor";
    case Fading::None: break;
  }
  return "none";
}

std::string check_channel_options(const ChannelOptions& o) {
  // Ranges a real path can have, with room for experiments; written as
  // negated comparisons so that NaN fails them too.
  if (o.snrDb && !(*o.snrDb >= kChannelSnrMinDb && *o.snrDb <= kChannelSnrMaxDb))
    return "the SNR must be a number of decibels from -60 to 100";
  if (!(o.bandwidthHz >= kChannelBandwidthMinHz && o.bandwidthHz <= kChannelBandwidthMaxHz))
    return "the noise bandwidth must be from 1 to 6000 Hz";
  if (!(std::fabs(o.offsetHz) <= kChannelOffsetMaxHz)) return "the frequency offset must be from -3000 to 3000 Hz";
  if (!(std::fabs(o.driftPpm) <= kChannelDriftMaxPpm)) return "the drift must be from -10000 to 10000 ppm";
  return {};
}

double channel_signal_power(const std::vector<float>& x) {
  float peak = 0.0f;
  for (float v : x) peak = std::max(peak, std::fabs(v));
  if (peak == 0.0f) return 0.0;
  const float threshold = peak * 1e-3f;
  std::size_t first = 0, last = x.size() - 1;
  while (std::fabs(x[first]) <= threshold) ++first;
  while (std::fabs(x[last]) <= threshold) --last;
  double sum = 0.0;
  for (std::size_t i = first; i <= last; ++i) sum += static_cast<double>(x[i]) * x[i];
  return sum / static_cast<double>(last - first + 1);
}

StreamingChannel::StreamingChannel(const ChannelOptions& o, double signalPower)
    : tapRng_(o.seed * 0x9E3779B97F4A7C15ull + 0x1234567ull),
      noiseRng_(o.seed ^ 0xD1B54A32D192ED03ull),
      tapGauss_(0.0, std::sqrt(0.5)) {  // unit complex power
  if (o.snrDb && signalPower > 0.0) {
    noisy_ = true;
    const double noiseInBand = signalPower / std::pow(10.0, *o.snrDb / 10.0);
    noise_ = std::normal_distribution<double>(0.0, std::sqrt(noiseInBand * (kSampleRate / 2.0) / o.bandwidthHz));
  }
  fading_ = o.fading != Fading::None;
  shifting_ = o.offsetHz != 0.0;
  analytic_ = fading_ || shifting_;
  phaseStep_ = 2.0 * kPi * o.offsetHz / kSampleRate;
  if (!analytic_) return;

  // The ideal transformer 2 / (pi k) at odd distances k from the middle,
  // under a Kaiser window. hilbert_[m] multiplies x[n - 2m]: distance
  // k = 2m - kHilbertDelay from the middle (odd, as the delay is odd).
  constexpr double kBeta = 8.0;
  hilbert_.resize(kHalf);
  for (int m = 0; m < kHalf; ++m) {
    const int k = 2 * m - kHilbertDelay;
    const double r = static_cast<double>(k) / kHilbertDelay;
    const double window = bessel_i0(kBeta * std::sqrt(std::max(0.0, 1.0 - r * r))) / bessel_i0(kBeta);
    hilbert_[static_cast<std::size_t>(m)] = 2.0 / (kPi * k) * window;
  }
  for (auto& h : history_) h.assign(2 * kHalf, 0.0);

  if (fading_) {
    const FadingProfile p = profile_of(o.fading);
    const double sigmaHz = p.spreadHz / 2.0;
    delayed_.assign(static_cast<std::size_t>(std::lround(p.delaySeconds * kSampleRate)) + 1, {0.0, 0.0});
    // |H(f)|^2 = exp(-f^2 / (2 sigma^2)) belongs to h(t) = exp(-t^2 / (2 tau^2))
    // with tau = 1 / (2 sqrt(2) pi sigma).
    const double rate = kSampleRate / kTapDecimation;
    const double tau = 1.0 / (2.0 * std::sqrt(2.0) * kPi * sigmaHz);
    const int half = static_cast<int>(std::ceil(4.0 * tau * rate));
    doppler_.resize(static_cast<std::size_t>(2 * half + 1));
    double energy = 0.0;
    for (int k = -half; k <= half; ++k) {
      const double t = k / rate;
      const double v = std::exp(-t * t / (2.0 * tau * tau));
      doppler_[static_cast<std::size_t>(k + half)] = v;
      energy += v * v;
    }
    // Unit-power white noise through a filter of energy 1/2: each tap has
    // mean power 1/2.
    const double norm = std::sqrt(0.5 / energy);
    for (double& v : doppler_) v *= norm;
    for (Tap& tap : taps_) {
      tap.white.resize(doppler_.size());
      for (auto& w : tap.white) {
        const double re = tapGauss_(tapRng_);
        w = {re, tapGauss_(tapRng_)};
      }
    }
    for (Tap& tap : taps_) tap.previous = tap_value(tap);
    for (Tap& tap : taps_) tap.next = tap_value(tap);
  }
}

std::complex<double> StreamingChannel::tap_value(Tap& tap) {
  // Shift in one new white sample and filter the ring, oldest sample first.
  const double re = tapGauss_(tapRng_);
  tap.white[tap.pos] = {re, tapGauss_(tapRng_)};
  tap.pos = (tap.pos + 1) % tap.white.size();
  std::complex<double> acc{0.0, 0.0};
  const std::size_t n = doppler_.size(), first = n - tap.pos;
  for (std::size_t i = 0; i < first; ++i) acc += doppler_[i] * tap.white[tap.pos + i];
  for (std::size_t i = first; i < n; ++i) acc += doppler_[i] * tap.white[i - first];
  return acc;
}

std::complex<double> StreamingChannel::next_analytic(float x) {
  const std::size_t parity = sampleIndex_ & 1u;
  std::vector<double>& h = history_[parity];
  std::size_t& pos = historyPos_[parity];
  // Newest first: after the write, h[pos + m] is x[n - 2m].
  pos = (pos + kHalf - 1) % kHalf;
  nonZero_ += (x != 0.0f) - (h[pos] != 0.0);
  h[pos] = h[pos + kHalf] = x;
  // x[n - kHilbertDelay], an odd distance back: in the other history, whose
  // newest sample is x[n - 1].
  const std::size_t other = parity ^ 1u;
  const double middle = history_[other][historyPos_[other] + (kHilbertDelay - 1) / 2];
  // A silent stretch: every product would be zero.
  if (nonZero_ == 0) return {middle, 0.0};
  const double* past = &h[pos];
  static_assert(kHalf % 4 == 0);
  // Four sums in a fixed order: the same result on every machine and
  // however the stream is cut into blocks.
  double a0 = 0.0, a1 = 0.0, a2 = 0.0, a3 = 0.0;
  for (int m = 0; m < kHalf; m += 4) {
    a0 += hilbert_[static_cast<std::size_t>(m)] * past[m];
    a1 += hilbert_[static_cast<std::size_t>(m + 1)] * past[m + 1];
    a2 += hilbert_[static_cast<std::size_t>(m + 2)] * past[m + 2];
    a3 += hilbert_[static_cast<std::size_t>(m + 3)] * past[m + 3];
  }
  return {middle, (a0 + a1) + (a2 + a3)};
}

void StreamingChannel::process(float* s, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    double y = s[i];
    if (analytic_) {
      std::complex<double> a = next_analytic(s[i]);
      if (fading_) {
        // The ring holds the last delayed_.size() analytic samples; the
        // oldest is the second path's.
        delayed_[delayedPos_] = a;
        delayedPos_ = (delayedPos_ + 1) % delayed_.size();
        const double f = static_cast<double>(tapPhase_) / kTapDecimation;
        const auto g1 = taps_[0].previous + (taps_[0].next - taps_[0].previous) * f;
        const auto g2 = taps_[1].previous + (taps_[1].next - taps_[1].previous) * f;
        a = g1 * a + g2 * delayed_[delayedPos_];
        if (++tapPhase_ == kTapDecimation) {
          tapPhase_ = 0;
          for (Tap& tap : taps_) {
            tap.previous = tap.next;
            tap.next = tap_value(tap);
          }
        }
      }
      if (shifting_) {
        // The angle from the index of the sample that the analytic signal
        // stands for, each time: no phase accumulates error.
        const double t = static_cast<double>(sampleIndex_) - kHilbertDelay;
        const double angle = std::fmod(phaseStep_ * t, 2.0 * kPi);
        a *= std::complex<double>(std::cos(angle), std::sin(angle));
      }
      y = a.real();
    }
    if (noisy_) y += noise_(noiseRng_);
    s[i] = static_cast<float>(y);
    ++sampleIndex_;
  }
}

std::vector<float> apply_channel(const std::vector<float>& input, const ChannelOptions& o) {
  std::vector<float> y = o.driftPpm != 0.0 ? resample_for_drift(input, o.driftPpm) : input;
  if (y.empty()) return y;
  StreamingChannel channel(o, channel_signal_power(input));
  // The stream's lag taken out: the input followed by as many zeros, and as
  // many samples dropped from the front.
  const std::size_t lag = static_cast<std::size_t>(channel.latency()), n = y.size();
  y.resize(n + lag, 0.0f);
  channel.process(y.data(), y.size());
  y.erase(y.begin(), y.begin() + static_cast<std::ptrdiff_t>(lag));
  return y;
}

}  // namespace quorvel
