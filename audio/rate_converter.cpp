/*
 * Builds a table of Kaiser-windowed sinc coefficients in the constructor, one row per output
 * phase, and then filters a sliding history of input samples with it. process() cuts the input
 * into chunks of at most maxChunk_. process_chunk() appends each chunk to history_, emits every
 * output whose taps have all arrived, and drops the inputs no later output reads. The next
 * output's input position moves on by step_/phases_ input samples per output, held exactly as an
 * integer index plus a phase counted in units of 1/phases_.
 */
#include "audio/rate_converter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>

namespace quorvel {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kStopbandDb = 90.0;
constexpr int kMaxTablePhases = 4096;

// Modified Bessel function of the first kind, order 0 (series).
double bessel_i0(double x) {
  // Sums (x²/4)^k/(k!)² term by term, stopping once a term no longer changes the double-precision
  // sum, or after 63 terms.
  double sum = 1.0, term = 1.0;
  const double q = x * x / 4.0;
  for (int k = 1; k < 64; ++k) {
    term *= q / (static_cast<double>(k) * k);
    sum += term;
    if (term < sum * 1e-17) break;
  }
  return sum;
}

}  // namespace

RateConverter::RateConverter(int inRate, int outRate, std::size_t maxChunk)
    : maxChunk_(std::max<std::size_t>(maxChunk, 1)) {
  inRate = std::max(inRate, 1);
  outRate = std::max(outRate, 1);
  // Example: 12000 in and 48000 out give a gcd of 12000, so phases_ = 4 and step_ = 1, which is
  // four outputs per input sample.
  const long long g = std::gcd(static_cast<long long>(inRate), static_cast<long long>(outRate));
  phases_ = outRate / g;
  step_ = inRate / g;
  tablePhases_ = static_cast<int>(std::min<long long>(phases_, kMaxTablePhases));

  // Kaiser design: transition from 0.36·F to 0.64·F, cut-off at F/2.
  const double lower = std::min(inRate, outRate);
  const double cutoffHz = 0.5 * lower;
  const double transitionHz = 0.28 * lower;
  // Kaiser's formulas for a 90 dB stopband give beta ≈ 8.96 and a filter length set by the
  // transition width. Example from 12000 to 48000: transitionHz = 3360 and halfInputs ≈ 10.2, so
  // half_ = 11 and taps_ = 22.
  const double beta = 0.1102 * (kStopbandDb - 8.7);
  const double lengthSeconds = (kStopbandDb - 7.95) / (2.285 * 2.0 * kPi * transitionHz);
  const double halfInputs = 0.5 * lengthSeconds * inRate;
  half_ = std::max(2, static_cast<int>(std::ceil(halfInputs)));
  taps_ = 2 * half_;

  table_.assign(static_cast<std::size_t>(tablePhases_) * taps_, 0.0f);
  const double i0beta = bessel_i0(beta);
  std::vector<double> row(taps_);
  for (int p = 0; p < tablePhases_; ++p) {
    const double frac = static_cast<double>(p) / tablePhases_;
    double sum = 0.0;
    for (int j = 0; j < taps_; ++j) {
      const double t = frac + half_ - 1 - j;  // output position minus input index, in input samples
      const double u = t / halfInputs;
      double w = 0.0;
      if (std::abs(u) < 1.0) w = bessel_i0(beta * std::sqrt(1.0 - u * u)) / i0beta;
      const double x = 2.0 * cutoffHz * t / inRate;
      const double sinc = (x == 0.0) ? 1.0 : std::sin(kPi * x) / (kPi * x);
      row[j] = sinc * w;
      sum += row[j];
    }
    // Each row is scaled to sum to one, so a constant input keeps its level at every phase.
    for (int j = 0; j < taps_; ++j) table_[static_cast<std::size_t>(p) * taps_ + j] = static_cast<float>(row[j] / sum);
  }
  // Silence before the first sample: indices -half_ ... -1 hold zeros.
  history_.assign(static_cast<std::size_t>(taps_) + maxChunk_ + 1, 0.0f);
  // Starting at -half_ lets the first outputs read zeros for the inputs before index 0.
  histStart_ = -half_;
  histLen_ = static_cast<std::size_t>(half_);
}

std::size_t RateConverter::max_output(std::size_t inputCount) const {
  // Outputs become computable as inputs arrive; at most ceil(n·L/M) + 1.
  return static_cast<std::size_t>((static_cast<long long>(inputCount) * phases_ + step_ - 1) / step_) + 2;
}

std::size_t RateConverter::process(const float* input, std::size_t count, float* output) {
  std::size_t written = 0;
  while (count > 0) {
    const std::size_t n = std::min(count, maxChunk_);
    written += process_chunk(input, n, output + written);
    input += n;
    count -= n;
  }
  return written;
}

std::size_t RateConverter::process_chunk(const float* input, std::size_t count, float* output) {
  std::memcpy(history_.data() + histLen_, input, count * sizeof(float));
  histLen_ += count;
  const long long histEnd = histStart_ + static_cast<long long>(histLen_);
  std::size_t written = 0;
  // An output at input position i + frac needs inputs i - half + 1 ... i + half.
  while (nextIndex_ + half_ < histEnd) {
    // With more than kMaxTablePhases phases, the phase is scaled down to the nearest lower table
    // row.
    const int row = (tablePhases_ == phases_) ? static_cast<int>(nextPhase_)
                                              : static_cast<int>(nextPhase_ * tablePhases_ / phases_);
    const float* c = table_.data() + static_cast<std::size_t>(row) * taps_;
    // x[0] is input nextIndex_ - half_ + 1, and entry j of the row was built for t = frac + half_
    // - 1 - j, the distance from that input to the output position.
    const float* x = history_.data() + (nextIndex_ - half_ + 1 - histStart_);
    float acc = 0.0f;
    for (int j = 0; j < taps_; ++j) acc += c[j] * x[j];
    output[written++] = acc;
    nextPhase_ += step_;
    // Example with phases_ = 4 and step_ = 1: the phase runs 1, 2, 3, then reaches 4, which moves
    // nextIndex_ on by one and wraps the phase to 0.
    nextIndex_ += nextPhase_ / phases_;
    nextPhase_ %= phases_;
  }
  // Keep only what later outputs still need.
  const long long keepFrom = std::min(nextIndex_ - half_ + 1, histEnd);
  const std::size_t drop = static_cast<std::size_t>(std::max<long long>(keepFrom - histStart_, 0));
  if (drop > 0) {
    std::memmove(history_.data(), history_.data() + drop, (histLen_ - drop) * sizeof(float));
    histLen_ -= drop;
    histStart_ += static_cast<long long>(drop);
  }
  return written;
}

}  // namespace quorvel
