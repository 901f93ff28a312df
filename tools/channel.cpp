#include "tools/channel.h"

#include <fftw3.h>
#include <soxr.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <mutex>
#include <random>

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

// FFTW's planner is not thread-safe; the sweep runs channels on two threads.
std::mutex& planner_mutex() {
  static std::mutex m;
  return m;
}

// Smallest 2^a 3^b 5^c at least n: sizes FFTW transforms fast.
std::size_t good_fft_size(std::size_t n) {
  std::size_t best = 1;
  while (best < n) best *= 2;
  for (std::size_t p5 = 1; p5 < best; p5 *= 5)
    for (std::size_t p35 = p5; p35 < best; p35 *= 3) {
      std::size_t v = p35;
      while (v < n) v *= 2;
      best = std::min(best, v);
    }
  return best;
}

// An FFTW buffer of complex doubles, freed with the owner.
struct ComplexBuffer {
  fftw_complex* data = nullptr;
  std::size_t size = 0;
  explicit ComplexBuffer(std::size_t n)
      : data(static_cast<fftw_complex*>(fftw_malloc(sizeof(fftw_complex) * n))), size(n) {}
  ~ComplexBuffer() { fftw_free(data); }
  ComplexBuffer(const ComplexBuffer&) = delete;
  ComplexBuffer& operator=(const ComplexBuffer&) = delete;
  std::complex<double> at(std::size_t i) const { return {data[i][0], data[i][1]}; }
};

// The analytic signal of x, x + j H{x}, in the first x.size() elements of
// the buffer. The input is zero-padded so that the slowly decaying Hilbert
// kernel does not wrap around between the ends.
void analytic_signal(const std::vector<float>& x, ComplexBuffer& buf) {
  const std::size_t n = x.size();
  const std::size_t m = buf.size;
  fftw_plan fwd, inv;
  {
    std::lock_guard<std::mutex> lock(planner_mutex());
    fwd = fftw_plan_dft_1d(static_cast<int>(m), buf.data, buf.data, FFTW_FORWARD, FFTW_ESTIMATE);
    inv = fftw_plan_dft_1d(static_cast<int>(m), buf.data, buf.data, FFTW_BACKWARD, FFTW_ESTIMATE);
  }
  for (std::size_t i = 0; i < m; ++i) {
    buf.data[i][0] = i < n ? x[i] : 0.0;
    buf.data[i][1] = 0.0;
  }
  fftw_execute(fwd);
  // Keep DC and Nyquist (even sizes), double the positive frequencies, clear
  // the negative ones; the 1/m of the inverse transform goes in here too.
  const std::size_t half = m / 2;
  const double scale = 1.0 / static_cast<double>(m);
  for (std::size_t k = 0; k < m; ++k) {
    double g = 0.0;
    if (k == 0 || (k == half && m % 2 == 0))
      g = scale;
    else if (k <= half)
      g = 2.0 * scale;
    buf.data[k][0] *= g;
    buf.data[k][1] *= g;
  }
  fftw_execute(inv);
  std::lock_guard<std::mutex> lock(planner_mutex());
  fftw_destroy_plan(fwd);
  fftw_destroy_plan(inv);
}

// One path's complex tap process at 12000/128 Hz, enough values to cover
// `count` audio samples by linear interpolation (tap_at), mean power
// `power`, Gaussian Doppler spectrum with standard deviation sigmaHz.
std::vector<std::complex<double>> tap_process(std::size_t count, double sigmaHz, double power, std::mt19937_64& rng) {
  const double rate = kSampleRate / kTapDecimation;
  // |H(f)|^2 = exp(-f^2 / (2 sigma^2)) belongs to h(t) = exp(-t^2 / (2 tau^2))
  // with tau = 1 / (2 sqrt(2) pi sigma).
  const double tau = 1.0 / (2.0 * std::sqrt(2.0) * kPi * sigmaHz);
  const int half = static_cast<int>(std::ceil(4.0 * tau * rate));
  std::vector<double> h(static_cast<std::size_t>(2 * half + 1));
  double energy = 0.0;
  for (int k = -half; k <= half; ++k) {
    const double t = k / rate;
    const double v = std::exp(-t * t / (2.0 * tau * tau));
    h[static_cast<std::size_t>(k + half)] = v;
    energy += v * v;
  }
  const double norm = std::sqrt(power / energy);
  for (double& v : h) v *= norm;

  const std::size_t slow = count / kTapDecimation + 2;
  std::normal_distribution<double> gauss(0.0, std::sqrt(0.5));  // unit complex power
  std::vector<std::complex<double>> white(slow + h.size());
  for (auto& w : white) {
    const double re = gauss(rng);
    const double im = gauss(rng);
    w = {re, im};
  }
  std::vector<std::complex<double>> g(slow);
  for (std::size_t i = 0; i < slow; ++i) {
    std::complex<double> acc = 0.0;
    for (std::size_t k = 0; k < h.size(); ++k) acc += h[k] * white[i + k];
    g[i] = acc;
  }
  return g;
}

std::complex<double> tap_at(const std::vector<std::complex<double>>& g, std::size_t n) {
  const std::size_t i = n / kTapDecimation;
  const double frac = static_cast<double>(n % kTapDecimation) / kTapDecimation;
  return g[i] + (g[i + 1] - g[i]) * frac;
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

std::vector<float> apply_channel(const std::vector<float>& input, const ChannelOptions& o) {
  const double power = channel_signal_power(input);
  std::vector<float> y = o.driftPpm != 0.0 ? resample_for_drift(input, o.driftPpm) : input;

  std::mt19937_64 tapRng(o.seed * 0x9E3779B97F4A7C15ull + 0x1234567ull);
  std::mt19937_64 noiseRng(o.seed ^ 0xD1B54A32D192ED03ull);

  if ((o.fading != Fading::None || o.offsetHz != 0.0) && !y.empty()) {
    const std::size_t n = y.size();
    ComplexBuffer z(good_fft_size(n + 8192));
    analytic_signal(y, z);
    std::vector<std::complex<double>> g1, g2;
    std::size_t delay = 0;
    if (o.fading != Fading::None) {
      const FadingProfile p = profile_of(o.fading);
      const double sigma = p.spreadHz / 2.0;
      delay = static_cast<std::size_t>(std::lround(p.delaySeconds * kSampleRate));
      g1 = tap_process(n, sigma, 0.5, tapRng);
      g2 = tap_process(n, sigma, 0.5, tapRng);
    }
    const double w = 2.0 * kPi * o.offsetHz / kSampleRate;
    for (std::size_t i = 0; i < n; ++i) {
      std::complex<double> s = z.at(i);
      if (!g1.empty()) s = tap_at(g1, i) * s + (i >= delay ? tap_at(g2, i) * z.at(i - delay) : 0.0);
      if (o.offsetHz != 0.0) {
        // The angle from the sample index each time: no phase accumulates error.
        const double a = std::fmod(w * static_cast<double>(i), 2.0 * kPi);
        s *= std::complex<double>(std::cos(a), std::sin(a));
      }
      y[i] = static_cast<float>(s.real());
    }
  }

  if (o.snrDb && power > 0.0) {
    const double noiseInBand = power / std::pow(10.0, *o.snrDb / 10.0);
    const double sigma = std::sqrt(noiseInBand * (kSampleRate / 2.0) / o.bandwidthHz);
    std::normal_distribution<double> gauss(0.0, sigma);
    for (float& v : y) v = static_cast<float>(v + gauss(noiseRng));
  }
  return y;
}

}  // namespace quorvel
