#include "receiver/fft.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace quorvel {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Transforms up to this size use precomputed tables; larger ones (never used
// by the receiver) run the plain loops.
constexpr int kTableLog = 13;
constexpr int kTableSize = 1 << kTableLog;

// The twiddle factors of every stage, produced by the same float recurrence
// the plain loop runs (so every value is bit for bit the one it would use),
// and the swap pairs of the bit-reversal reordering for every size.
struct FftTables {
  // Stage with half-span le2 = 2^k: entries le2 - 1 ... 2 le2 - 2.
  std::array<float, kTableSize> ur{}, ui{};
  // Swap pairs of size 2^m: entries swapStart[m] ... swapStart[m + 1] - 1.
  std::array<std::uint32_t, kTableSize> swaps{};
  std::array<int, kTableLog + 2> swapStart{};

  FftTables() {
    for (int le2 = 1; le2 < kTableSize; le2 *= 2) {
      const float sr = static_cast<float>(std::cos(kPi / le2));
      const float si = static_cast<float>(-std::sin(kPi / le2));
      float u = 1.0f, v = 0.0f;
      for (int j = 0; j < le2; ++j) {
        ur[static_cast<std::size_t>(le2 - 1 + j)] = u;
        ui[static_cast<std::size_t>(le2 - 1 + j)] = v;
        const float t = u;
        u = t * sr - v * si;
        v = t * si + v * sr;
      }
    }
    int count = 0;
    for (int m = 0; m <= kTableLog; ++m) {
      swapStart[static_cast<std::size_t>(m)] = count;
      const int n = 1 << m;
      int j = n / 2;
      for (int i = 1; i <= n - 2; ++i) {
        if (i < j)
          swaps[static_cast<std::size_t>(count++)] =
              static_cast<std::uint32_t>(i) << 16 | static_cast<std::uint32_t>(j);
        int k = n / 2;
        while (k <= j) {
          j -= k;
          k /= 2;
        }
        j += k;
      }
    }
    swapStart[kTableLog + 1] = count;
  }
};

const FftTables& tables() {
  static const FftTables t;  // built once, thread-safe
  return t;
}

// One butterfly stage of span `le` (le2 = le / 2) over n elements, with the
// twiddle advanced by recurrence after each J: the plain form, for sizes
// beyond the tables.
void plain_stage(int n, int le, float* re, float* im) {
  const int le2 = le / 2;
  const float sr = static_cast<float>(std::cos(kPi / le2));
  const float si = static_cast<float>(-std::sin(kPi / le2));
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
    const float tr = ur;
    ur = tr * sr - ui * si;
    ui = tr * si + ui * sr;
  }
}

void plain_bit_reverse(int n, float* re, float* im) {
  int j = n / 2;
  for (int i = 1; i <= n - 2; ++i) {
    if (i < j) {
      float t = re[j];
      re[j] = re[i];
      re[i] = t;
      t = im[j];
      im[j] = im[i];
      im[i] = t;
    }
    int k = n / 2;
    while (k <= j) {
      j -= k;
      k /= 2;
    }
    j += k;
  }
}

// Four floats at a time. Every lane does exactly the scalar operations (IEEE
// single precision, no fused multiply-add), so the results are identical.
typedef float Float4 __attribute__((vector_size(16)));

inline Float4 load4(const float* p) {
  Float4 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
inline void store4(float* p, Float4 v) { std::memcpy(p, &v, sizeof v); }

// The butterflies of one group: elements [0, le2) against [le2, 2 le2), with
// the stage's twiddles. The butterflies of a stage touch disjoint pairs, so
// running them group by group instead of twiddle by twiddle changes nothing.
inline void group_butterflies(int le2, float* r0, float* i0, const float* ur, const float* ui) {
  float* r1 = r0 + le2;
  float* i1 = i0 + le2;
  int j = 0;
  for (; j + 4 <= le2; j += 4) {
    const Float4 u = load4(ur + j), v = load4(ui + j);
    const Float4 a = load4(r1 + j), b = load4(i1 + j);
    const Float4 tr = a * u - b * v;
    const Float4 ti = a * v + b * u;
    const Float4 c = load4(r0 + j), d = load4(i0 + j);
    store4(r1 + j, c - tr);
    store4(i1 + j, d - ti);
    store4(r0 + j, c + tr);
    store4(i0 + j, d + ti);
  }
  for (; j < le2; ++j) {
    const float tr = r1[j] * ur[j] - i1[j] * ui[j];
    const float ti = r1[j] * ui[j] + i1[j] * ur[j];
    r1[j] = r0[j] - tr;
    i1[j] = i0[j] - ti;
    r0[j] = r0[j] + tr;
    i0[j] = i0[j] + ti;
  }
}

inline void table_stage(const FftTables& t, int n, int le2, float* re, float* im) {
  const float* ur = t.ur.data() + (le2 - 1);
  const float* ui = t.ui.data() + (le2 - 1);
  for (int g = 0; g < n; g += 2 * le2) group_butterflies(le2, re + g, im + g, ur, ui);
}

}  // namespace

float analysis_window(int i) {
  const double x = static_cast<double>(i);
  return static_cast<float>(0.42 - 0.5 * std::cos(x * 6.2832 / 4096) + 0.08 * std::cos(x * 12.5664 / 4096));
}

void complex_fft(int n, float* re, float* im) {
  int m = 0;
  for (int k = n; k > 1; k /= 2) ++m;
  if (m > kTableLog) {
    plain_bit_reverse(n, re, im);
    for (int l = 1; l <= m; ++l) plain_stage(n, 1 << l, re, im);
    return;
  }
  const FftTables& t = tables();
  // Bit-reversal reordering.
  const int first = t.swapStart[static_cast<std::size_t>(m)], last = t.swapStart[static_cast<std::size_t>(m + 1)];
  for (int s = first; s < last; ++s) {
    const std::uint32_t pair = t.swaps[static_cast<std::size_t>(s)];
    const std::size_t i = pair >> 16, j = pair & 0xFFFFu;
    float x = re[i];
    re[i] = re[j];
    re[j] = x;
    x = im[i];
    im[i] = im[j];
    im[j] = x;
  }
  for (int le2 = 1; le2 < n; le2 *= 2) table_stage(t, n, le2, re, im);
}

void real_fft(int n, float* re, float* im) {
  const int h = n / 2;
  // Even samples become real parts, odd samples imaginary parts.
  for (int i = 0; i < h; ++i) {
    re[i] = re[2 * i];
    im[i] = re[2 * i + 1];
  }
  complex_fft(h, re, im);
  // Separate the spectra of the even and the odd samples.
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
  // Last stage: one butterfly stage of span n.
  if (h < kTableSize) {
    table_stage(tables(), n, h, re, im);
  } else {
    plain_stage(n, n, re, im);
  }
}

void prepare_fft_tables() { (void)tables(); }

}  // namespace quorvel
