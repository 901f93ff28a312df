#include "receiver/spectral.h"

#include <cmath>

namespace quorvel {

namespace {

constexpr double kPi = 3.14159265358979323846;

// One butterfly stage of span `le` (le2 = le / 2) over n elements, with the
// twiddle advanced by recurrence after each J.
inline void butterfly_stage(int n, int le, float* re, float* im) {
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

}  // namespace

float analysis_window(int i) {
  const double x = static_cast<double>(i);
  return static_cast<float>(0.42 - 0.5 * std::cos(x * 6.2832 / 4096) + 0.08 * std::cos(x * 12.5664 / 4096));
}

void complex_fft(int n, float* re, float* im) {
  int m = 0;
  for (int k = n; k > 1; k /= 2) ++m;
  // Bit-reversal reordering.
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
  for (int l = 1; l <= m; ++l) butterfly_stage(n, 1 << l, re, im);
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
  butterfly_stage(n, n, re, im);
}

}  // namespace quorvel
