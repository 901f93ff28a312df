#include "audio/rate_converter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace quorvel {
namespace {

constexpr double kPi = 3.14159265358979323846;

std::vector<float> sine(double freq, int rate, std::size_t n) {
  std::vector<float> s(n);
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<float>(0.8 * std::sin(2 * kPi * freq * i / rate));
  return s;
}

std::vector<float> convert(RateConverter& c, const std::vector<float>& in, std::size_t chunk) {
  std::vector<float> out;
  std::vector<float> buf(c.max_output(chunk));
  for (std::size_t pos = 0; pos < in.size(); pos += chunk) {
    const std::size_t n = std::min(chunk, in.size() - pos);
    const std::size_t m = c.process(in.data() + pos, n, buf.data());
    EXPECT_LE(m, c.max_output(n));
    out.insert(out.end(), buf.begin(), buf.begin() + m);
  }
  return out;
}

// Largest difference from the ideal sine at the output rate, after the first
// 20 ms (the converter starts from silence) and before the last inputs.
double worst_error(const std::vector<float>& out, double freq, int rate) {
  double worst = 0;
  for (std::size_t n = rate / 50; n < out.size(); ++n)
    worst = std::max(worst, std::abs(out[n] - 0.8 * std::sin(2 * kPi * freq * n / rate)));
  return worst;
}

struct RateCase {
  int in, out;
  double freq;  // inside the band the receiver uses
};

TEST(RateConverter, ReproducesInBandTonesWithoutDelayAtEveryRatio) {
  const RateCase
      cases[] =
          {
              {12000, 48000, 1140}, {48000, 12000, 1140}, {12000, 44100, 2500}, {44100, 12000, 2500},
              {12000, 96000, 4000}, {96000, 12000, 300},  {8000, 12000, 1000},  {12000, 8000, 1000},
              {44101, 12000, 1281},  // no small common divisor: quantised phases
          };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.in << " -> " << c.out << " at " << c.freq << " Hz");
    RateConverter conv(c.in, c.out);
    const auto out = convert(conv, sine(c.freq, c.in, c.in), 64);  // one second
    // Every output of one second of input, less the filter's look-ahead.
    EXPECT_NEAR(static_cast<double>(out.size()), c.out, 1.0 * c.out / c.in * (conv.delay_input_samples() + 1) + 1);
    EXPECT_LT(worst_error(out, c.freq, c.out), 2e-3);
  }
}

TEST(RateConverter, KeepsAliasesAndImagesOutOfTheReceiverBand) {
  {
    // 9000 Hz at 48 kHz would fold onto 3000 Hz at 12 kHz.
    RateConverter down(48000, 12000);
    const auto out = convert(down, sine(9000, 48000, 48000), 480);
    double peak = 0;
    for (std::size_t n = 240; n < out.size(); ++n) peak = std::max(peak, std::abs(static_cast<double>(out[n])));
    EXPECT_LT(peak, 0.8 * 1e-3);  // better than 60 dB down
  }
  {
    // 3000 Hz at 12 kHz: the 9000 Hz image must not appear at 48 kHz, so the
    // output is the pure tone.
    RateConverter up(12000, 48000);
    EXPECT_LT(worst_error(convert(up, sine(3000, 12000, 12000), 64), 3000, 48000), 1e-3);
  }
}

TEST(RateConverter, ResultDoesNotDependOnHowTheInputIsCut) {
  const auto in = sine(1234, 44100, 30000);
  RateConverter whole(44100, 12000, 1024);
  const auto reference = convert(whole, in, in.size());  // longer than maxChunk: split inside
  for (std::size_t chunk : {1u, 7u, 64u, 1000u, 5000u}) {
    SCOPED_TRACE(chunk);
    RateConverter c(44100, 12000, 1024);
    const auto out = convert(c, in, chunk);
    ASSERT_EQ(out.size(), reference.size());
    for (std::size_t i = 0; i < out.size(); ++i) ASSERT_EQ(out[i], reference[i]) << "at " << i;
  }
}

TEST(RateConverter, ZerosAfterTheDelayFlushEverySample) {
  RateConverter c(12000, 48000);
  std::vector<float> buf(c.max_output(64));
  std::vector<float> ones(64, 1.0f);
  std::size_t total = c.process(ones.data(), 64, buf.data());
  std::vector<float> zeros(c.delay_input_samples(), 0.0f);
  total += c.process(zeros.data(), zeros.size(), buf.data());
  // All 64 input periods (256 outputs at four times the rate) are out.
  EXPECT_GE(total, 256u);
}

}  // namespace
}  // namespace quorvel
