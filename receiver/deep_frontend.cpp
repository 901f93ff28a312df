/*
 * Builds a fixed complex band-pass filter once. Then, for each hop, it runs the input samples
 * through a doubled ring, filters and keeps every 16th output, mixes that down with the oscillator
 * into a doubled baseband ring, and transforms the newest symbol-length window with FFTW. Plans
 * and buffers are made and freed under one shared mutex. shift_offset keeps step_ in line with
 * offsetHz_, so the constructor and reset() both call it before any hop.
 */
#include "receiver/deep_frontend.h"

#include <fftw3.h>

#include <cmath>
#include <mutex>

namespace quorvel {

namespace {

// FFTW's planner is not thread-safe; stations may be made on several threads.
std::mutex& planner_mutex() {
  // A function-local static is built on first use, and the language makes that initialisation
  // thread-safe.
  static std::mutex m;
  return m;
}

constexpr double kPi = 3.14159265358979323846;

float clip_input(float x) {
  // A NaN fails both comparisons and falls through to the second line. For example, 3e12 becomes
  // 1e12 and -inf becomes -1e12.
  if (x >= -kDeepInputLimit && x <= kDeepInputLimit) return x;
  return std::isnan(x) ? 0.0f : std::copysign(kDeepInputLimit, x);
}

}  // namespace

DeepFrontEnd::DeepFrontEnd() {
  // Low-pass prototype: Blackman-windowed sinc, cut-off 375 Hz (half the
  // decimated rate), unity gain at 0 Hz; moved up to the centre of the plan.
  const double cutoff = 375.0 / 12000.0;
  double sum = 0.0;
  std::array<double, kTaps> h{};
  for (int k = 0; k < kTaps; ++k) {
    const double m = k - (kTaps - 1) / 2.0;
    // At the middle tap (m = 0) the sinc takes its limit, 2 * cutoff.
    const double sinc = m == 0.0 ? 2.0 * cutoff : std::sin(2.0 * kPi * cutoff * m) / (kPi * m);
    const double w = 0.42 - 0.5 * std::cos(2.0 * kPi * k / (kTaps - 1)) + 0.08 * std::cos(4.0 * kPi * k / (kTaps - 1));
    h[static_cast<std::size_t>(k)] = sinc * w;
    sum += sinc * w;
  }
  const double w0 = 2.0 * kPi * kDeepCentreHz / 12000.0;
  for (int k = 0; k < kTaps; ++k) {
    // Dividing by the sum gives exactly unity gain at 0 Hz. Multiplying by e^(i w0 k) then moves
    // the pass band up to kDeepCentreHz.
    const double v = h[static_cast<std::size_t>(k)] / sum;
    tapRe_[static_cast<std::size_t>(k)] = static_cast<float>(v * std::cos(w0 * k));
    tapIm_[static_cast<std::size_t>(k)] = static_cast<float>(v * std::sin(w0 * k));
  }
  shift_offset(0.0);
  std::lock_guard lock(planner_mutex());
  fftIn_ = reinterpret_cast<std::complex<float>*>(fftwf_malloc(sizeof(fftwf_complex) * kDeepFftSize));
  fftOut_ = reinterpret_cast<std::complex<float>*>(fftwf_malloc(sizeof(fftwf_complex) * kDeepFftSize));
  for (int i = 0; i < kDeepFftSize; ++i) fftIn_[i] = 0.0f;
  plan_ = fftwf_plan_dft_1d(kDeepFftSize, reinterpret_cast<fftwf_complex*>(fftIn_),
                            reinterpret_cast<fftwf_complex*>(fftOut_), FFTW_FORWARD, FFTW_ESTIMATE);
}

DeepFrontEnd::~DeepFrontEnd() {
  std::lock_guard lock(planner_mutex());
  fftwf_destroy_plan(plan_);
  fftwf_free(fftIn_);
  fftwf_free(fftOut_);
}

void DeepFrontEnd::reset() {
  input_.fill(0.0f);
  inputPos_ = 0;
  base_.fill({0.0f, 0.0f});
  basePos_ = 0;
  rotor_ = {1.0, 0.0};
  decimated_ = 0;
  energy_.fill(0.0f);
  offsetHz_ = 0.0;
  shift_offset(0.0);
}

void DeepFrontEnd::shift_offset(double hz) {
  offsetHz_ += hz;
  // Written negated so that a NaN offset, which fails <=, also goes back to 0.
  if (!(std::fabs(offsetHz_) <= kDeepMaxOffsetHz)) offsetHz_ = 0.0;
  // This is cycles per decimated sample. At zero offset, 1140.625 * 16 / 12000 = 1.5208333, and
  // the floor keeps 0.5208333 of a turn.
  const double cycles = kDeepCentreHz * kDeepDecimation / 12000.0 + offsetHz_ / kDeepRate;
  const double a = 2.0 * kPi * (cycles - std::floor(cycles));
  step_ = {std::cos(a), std::sin(a)};
}

void DeepFrontEnd::hop(const float* samples) {
  for (int i = 0; i < kDeepHop; ++i) {
    const float sample = clip_input(samples[i]);
    input_[static_cast<std::size_t>(inputPos_)] = sample;
    // Each sample is stored at pos and pos + 512, so x[-k] for k up to 256 reads from newest
    // without a wrap.
    input_[static_cast<std::size_t>(inputPos_ + kRing)] = sample;
    const int newest = inputPos_ + kRing;  // index of x[n] in the doubled ring
    inputPos_ = (inputPos_ + 1) & (kRing - 1);
    // Only i = 15, 31, 47 and 63 produce a filter output, giving 4 baseband samples per hop.
    if ((i & (kDeepDecimation - 1)) != kDeepDecimation - 1) continue;
    // z = sum over k of c[k] x[n - k]
    float zr = 0.0f, zi = 0.0f;
    const float* x = &input_[static_cast<std::size_t>(newest)];
    for (int k = 0; k < kTaps; ++k) {
      zr += tapRe_[static_cast<std::size_t>(k)] * x[-k];
      zi += tapIm_[static_cast<std::size_t>(k)] * x[-k];
    }
    const std::complex<double> y = std::complex<double>(zr, zi) * std::conj(rotor_);
    rotor_ *= step_;
    // Every 256 outputs the rotor is scaled back to magnitude 1, so that rounding cannot make its
    // size drift.
    if ((++decimated_ & 255) == 0) rotor_ /= std::abs(rotor_);
    const auto yf = std::complex<float>(static_cast<float>(y.real()), static_cast<float>(y.imag()));
    base_[static_cast<std::size_t>(basePos_)] = yf;
    base_[static_cast<std::size_t>(basePos_ + kBaseRing)] = yf;
    basePos_ = (basePos_ + 1) & (kBaseRing - 1);
  }
  // The last symbol length of baseband samples, zero-padded.
  const int n = symbolLength_;
  // Since n is at most 384, the start index is at least 640. The read therefore stays inside the
  // 2048 entries.
  const std::complex<float>* src = &base_[static_cast<std::size_t>(basePos_ + kBaseRing - n)];
  for (int i = 0; i < n; ++i) fftIn_[i] = src[i];
  for (int i = n; i < kDeepFftSize; ++i) fftIn_[i] = 0.0f;
  fftwf_execute(plan_);
  for (int b = 0; b < kDeepFftSize; ++b) energy_[static_cast<std::size_t>(b)] = std::norm(fftOut_[b]);
  if (!ramp_) return;
  const float half = 0.5f * static_cast<float>(n - 1);
  // The ramp (i - half) * norm has zero mean and unit mean square. For n = 128: half = 63.5, norm
  // = sqrt(12 / 16383) ≈ 0.0271, and the ends are ±1.72.
  const float norm = std::sqrt(12.0f / (static_cast<float>(n) * static_cast<float>(n) - 1.0f));
  for (int i = 0; i < n; ++i) fftIn_[i] = src[i] * ((static_cast<float>(i) - half) * norm);
  fftwf_execute(plan_);
  for (int b = 0; b < kDeepFftSize; ++b) rampEnergy_[static_cast<std::size_t>(b)] = std::norm(fftOut_[b]);
}

}  // namespace quorvel
