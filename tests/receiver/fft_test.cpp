/*
 * Checks the receiver's transform routines against answers known in advance. The analysis window
 * is sampled at chosen points and compared with its three-term cosine formula. The in-place real
 * transform is fed pure tones whose spectra are exact, and both the real and the complex transform
 * are compared on random noise with a direct double-precision sum. The real transform takes its
 * input in `re` alone and writes the full n-bin spectrum into `re` and `im`.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "receiver/fft.h"

namespace quorvel {
namespace {

constexpr int kN = 4096;

TEST(Spectral, WindowValues) {
  // 2048 is the midpoint of a 4096-sample window, so the window rises from zero at its start to
  // one there.
  EXPECT_NEAR(analysis_window(0), 0.0f, 1e-7f);
  EXPECT_NEAR(analysis_window(2048), 1.0f, 1e-4f);
  // EXPECT_FLOAT_EQ allows a few units in the last place, so the window must use these exact angle
  // constants, not 2π and 4π.
  EXPECT_FLOAT_EQ(analysis_window(1024), static_cast<float>(0.42 - 0.5 * std::cos(1024 * 6.2832 / 4096) +
                                                            0.08 * std::cos(1024 * 12.5664 / 4096)));
  // The shortened angle constants leave the window slightly asymmetric.
  EXPECT_NE(analysis_window(1), analysis_window(4095));
}

TEST(Spectral, KnownSpectra) {
  struct Case {
    const char* name;
    double (*signal)(int);
    int bin;
    float re, im;
  };
  // A unit cosine at bin k puts n/2 = 2048 into the real part of bin k. A unit sine puts −2048
  // into its imaginary part under the e^(−i·angle) convention. A constant of one puts n = 4096
  // into bin 0.
  const Case cases[] = {
      {"constant", [](int) { return 1.0; }, 0, 4096.0f, 0.0f},
      {"cosine 100", [](int j) { return std::cos(2 * M_PI * 100 * j / kN); }, 100, 2048.0f, 0.0f},
      {"sine 100", [](int j) { return std::sin(2 * M_PI * 100 * j / kN); }, 100, 0.0f, -2048.0f},
      {"cosine 1000", [](int j) { return std::cos(2 * M_PI * 1000 * j / kN); }, 1000, 2048.0f, 0.0f},
  };
  for (const auto& c : cases) {
    std::vector<float> re(kN), im(kN, 12345.0f);  // im is ignored on input
    for (int j = 0; j < kN; ++j) re[static_cast<std::size_t>(j)] = static_cast<float>(c.signal(j));
    real_fft(kN, re.data(), im.data());
    for (int k = 0; k < kN; ++k) {
      const auto u = static_cast<std::size_t>(k);
      float wantRe = 0.0f, wantIm = 0.0f;
      // A real input gives a conjugate-symmetric spectrum: bin n−k has the same real part and the
      // negated imaginary part. The constant has no second bin.
      if (k == c.bin) {
        wantRe = c.re;
        wantIm = c.im;
      } else if (c.bin != 0 && k == kN - c.bin) {
        wantRe = c.re;
        wantIm = -c.im;
      }
      // The absolute tolerance of 0.05 is small beside the 2048 peaks, and it also requires every
      // other bin to stay near zero.
      ASSERT_NEAR(re[u], wantRe, 0.05f) << c.name << " bin " << k;
      ASSERT_NEAR(im[u], wantIm, 0.05f) << c.name << " bin " << k;
    }
    // These are compared exactly, so the DC and Nyquist bins must get a written zero, and nothing
    // of the 12345 fill may leak through.
    EXPECT_EQ(im[0], 0.0f);
    EXPECT_EQ(im[kN / 2], 0.0f);
  }
}

TEST(Spectral, MatchesDirectTransformOnNoise) {
  std::mt19937 rng(7);
  std::normal_distribution<float> g;
  for (int n : {16, 256, 4096}) {
    std::vector<float> x(static_cast<std::size_t>(n));
    for (auto& v : x) v = g(rng);
    // The −3 fill shows that the real transform ignores `im` on input. The complex transform gets
    // zeros, so both see the same real signal.
    std::vector<float> re = x, im(x.size(), -3.0f);
    real_fft(n, re.data(), im.data());
    std::vector<float> cre = x, cim(x.size(), 0.0f);
    complex_fft(n, cre.data(), cim.data());
    // Above 256 points only every 37th bin is checked, which keeps the O(n²) direct sum cheap. For
    // 4096 that is bins 0, 37, …, 4070, 111 bins in all.
    for (int k = 0; k < n; k += (n > 256 ? 37 : 1)) {
      double sr = 0, si = 0;
      for (int j = 0; j < n; ++j) {
        const double a = -2 * M_PI * static_cast<double>(j) * k / n;
        sr += x[static_cast<std::size_t>(j)] * std::cos(a);
        si += x[static_cast<std::size_t>(j)] * std::sin(a);
      }
      // Float rounding in sums of unit-variance noise grows about as √n, so the tolerance does
      // too: 0.016 at n = 16 and 0.256 at n = 4096.
      const double tol = 1e-3 * std::sqrt(static_cast<double>(n)) * 4;
      const auto u = static_cast<std::size_t>(k);
      ASSERT_NEAR(re[u], sr, tol) << "real n=" << n << " k=" << k;
      ASSERT_NEAR(im[u], si, tol) << "real n=" << n << " k=" << k;
      ASSERT_NEAR(cre[u], sr, tol) << "complex n=" << n << " k=" << k;
      ASSERT_NEAR(cim[u], si, tol) << "complex n=" << n << " k=" << k;
    }
  }
}

}  // namespace
}  // namespace quorvel
