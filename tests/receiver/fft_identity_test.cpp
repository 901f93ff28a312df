// The fast transforms give bit for bit the results of the plain algorithm:
// the receiver's spectra, and so every decision it makes, depend on it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "receiver/fft.h"

namespace quorvel {
namespace {

// The straightforward form: bit reversal by the running counter, then per
// stage the twiddle advanced by recurrence after each J, the butterflies of
// that J across the whole array.
void reference_stage(int n, int le, float* re, float* im) {
  const int le2 = le / 2;
  const float sr = static_cast<float>(std::cos(M_PI / le2));
  const float si = static_cast<float>(-std::sin(M_PI / le2));
  float ur = 1.0f, ui = 0.0f;
  for (int j = 1; j <= le2; ++j) {
    for (int i = j - 1; i <= n - 1; i += le) {
      const int ip = i + le2;
      const float tr = re[ip] * ur - im[ip] * ui;
      const float ti = re[ip] * ui + im[ip] * ur;
      re[ip] = re[i] - tr;
      im[ip] = im[i] - ti;
      re[i] = re[i] + tr;
      im[i] = im[i] + ti;
    }
    const float t = ur;
    ur = t * sr - ui * si;
    ui = t * si + ui * sr;
  }
}

void reference_complex(int n, float* re, float* im) {
  int m = 0;
  for (int k = n; k > 1; k /= 2) ++m;
  int j = n / 2;
  for (int i = 1; i <= n - 2; ++i) {
    if (i < j) {
      std::swap(re[i], re[j]);
      std::swap(im[i], im[j]);
    }
    int k = n / 2;
    while (k <= j) {
      j -= k;
      k /= 2;
    }
    j += k;
  }
  for (int l = 1; l <= m; ++l) reference_stage(n, 1 << l, re, im);
}

void reference_real(int n, float* re, float* im) {
  const int h = n / 2;
  for (int i = 0; i < h; ++i) {
    re[i] = re[2 * i];
    im[i] = re[2 * i + 1];
  }
  reference_complex(h, re, im);
  for (int i = 1; i <= n / 4 - 1; ++i) {
    const int a = h - i, b = i + h, c = a + h;
    const float rei = re[i], rea = re[a], imi = im[i], ima = im[a];
    re[b] = (imi + ima) * 0.5f;
    re[c] = re[b];
    im[b] = -(rei - rea) * 0.5f;
    im[c] = -im[b];
    re[i] = (rei + rea) * 0.5f;
    re[a] = re[i];
    im[i] = (imi - ima) * 0.5f;
    im[a] = -im[i];
  }
  re[3 * n / 4] = im[n / 4];
  re[h] = im[0];
  im[3 * n / 4] = 0.0f;
  im[h] = 0.0f;
  im[n / 4] = 0.0f;
  im[0] = 0.0f;
  reference_stage(n, n, re, im);
}

bool same_bits(const std::vector<float>& a, const std::vector<float>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

// Signals that probe rounding and signed zeros: noise, tiny and huge values,
// zeros of both signs, a quiet tone.
std::vector<float> signal(int kind, int n, std::mt19937& rng) {
  std::normal_distribution<float> g;
  std::vector<float> v(static_cast<std::size_t>(n));
  for (std::size_t i = 0; i < v.size(); ++i) {
    switch (kind) {
      case 0: v[i] = g(rng); break;
      case 1: v[i] = g(rng) * 1e-30f; break;
      case 2: v[i] = g(rng) * 1e30f; break;
      case 3: v[i] = (i % 3 == 0) ? -0.0f : (i % 3 == 1 ? 0.0f : -g(rng) * 1e-39f); break;
      default: v[i] = static_cast<float>(1e-3 * std::sin(0.37 * static_cast<double>(i))); break;
    }
  }
  return v;
}

TEST(FftIdentity, ComplexTransformMatchesThePlainAlgorithmBitForBit) {
  std::mt19937 rng(11);
  for (int n = 1; n <= 16384; n *= 2) {
    for (int kind = 0; kind < 5; ++kind) {
      std::vector<float> re = signal(kind, n, rng), im = signal((kind + 1) % 5, n, rng);
      std::vector<float> rre = re, rim = im;
      complex_fft(n, re.data(), im.data());
      reference_complex(n, rre.data(), rim.data());
      ASSERT_TRUE(same_bits(re, rre) && same_bits(im, rim)) << "n " << n << " kind " << kind;
    }
  }
}

TEST(FftIdentity, RealTransformMatchesThePlainAlgorithmBitForBit) {
  std::mt19937 rng(12);
  for (int n = 4; n <= 32768; n *= 2) {
    for (int kind = 0; kind < 5; ++kind) {
      std::vector<float> re = signal(kind, n, rng), im(static_cast<std::size_t>(n), 7.0f);
      std::vector<float> rre = re, rim(static_cast<std::size_t>(n), -1.0f);
      real_fft(n, re.data(), im.data());
      reference_real(n, rre.data(), rim.data());
      ASSERT_TRUE(same_bits(re, rre) && same_bits(im, rim)) << "n " << n << " kind " << kind;
    }
  }
}

}  // namespace
}  // namespace quorvel
