// The figures the sensitivity sweep reads off a CER curve (the CER at each
// SNR of an ascending grid): where it first falls to a target, where it
// falls to the target for good, and how such a figure is written with its
// spread (jackknife over the transmissions, and the two halves of them).
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace quorvel::sweep {

// A measured CER of 0 counts as this for the interpolation in log(CER).
inline constexpr double kZeroCer = 1e-4;

// The SNR between grid points i-1 (above the target) and i (at or below
// it), linear in log(CER).
inline double interpolate(const std::vector<double>& snrs, const std::vector<double>& cer, std::size_t i,
                          double target) {
  const double y0 = std::log(cer[i - 1]), y1 = std::log(std::max(cer[i], kZeroCer));
  const double t = (std::log(target) - y0) / (y1 - y0);
  return snrs[i - 1] + t * (snrs[i] - snrs[i - 1]);
}

// The SNR at which the CER first falls to `target` going up the SNR axis:
// the first point at or below the target, interpolated with the point
// before it. NaN when it never falls that low, -inf when it is already there
// at the lowest SNR. (Errors further up, for instance in a fade, show in the
// floor and in settled(), not here.)
inline double crossing(const std::vector<double>& snrs, const std::vector<double>& cer, double target) {
  for (std::size_t i = 0; i < cer.size(); ++i) {
    if (cer[i] > target) continue;
    return i == 0 ? -INFINITY : interpolate(snrs, cer, i, target);
  }
  return NAN;
}

// The SNR from which the CER stays at or below `target` up to the top of
// the grid: the crossing after the last point above it. NaN when the last
// point is above, -inf when no point is.
inline double settled(const std::vector<double>& snrs, const std::vector<double>& cer, double target) {
  for (std::size_t i = cer.size(); i-- > 0;) {
    if (cer[i] <= target) continue;
    return i + 1 == cer.size() ? NAN : interpolate(snrs, cer, i + 1, target);
  }
  return -INFINITY;
}

// One figure: "-14.0", "> 18" (not reached by the top of the grid) or
// "<= -26" (already there at the bottom).
inline std::string format_db(double v, double lowest, double highest) {
  char buf[32];
  if (std::isnan(v))
    std::snprintf(buf, sizeof buf, "> %g", highest);
  else if (std::isinf(v))
    std::snprintf(buf, sizeof buf, "<= %g", lowest);
  else
    std::snprintf(buf, sizeof buf, "%.1f", v);
  return buf;
}

// The standard error of a figure by the jackknife over the transmissions:
// `leaveOneOut[i]` is the figure read off the curve of every transmission
// but the i-th. NaN when the figure or any of those is off the grid, or
// there are fewer than two.
inline double jackknife_error(double all, const std::vector<double>& leaveOneOut) {
  const auto n = static_cast<double>(leaveOneOut.size());
  if (!std::isfinite(all) || leaveOneOut.size() < 2) return NAN;
  double mean = 0.0;
  for (const double v : leaveOneOut) {
    if (!std::isfinite(v)) return NAN;
    mean += v / n;
  }
  double squares = 0.0;
  for (const double v : leaveOneOut) squares += (v - mean) * (v - mean);
  return std::sqrt((n - 1.0) / n * squares);
}

// A figure with its spread: "-14.0 ±0.3", where 0.3 is twice its
// jackknife standard error (`error`; the true figure lies within about 19
// times in 20) but never less than half the difference between the figures
// of the two halves of the transmissions. When the figure, a half's figure
// or the error is off the grid or unknown, the halves' figures in brackets
// instead: "4.6 (2.1 / > 18)" (the figure alone when all three are the same
// mark). `halves` false: the figure alone.
inline std::string format_spread(double all, double firstHalf, double secondHalf, double error, bool halves,
                                 double lowest, double highest) {
  std::string s = format_db(all, lowest, highest);
  if (!halves) return s;
  if (std::isfinite(all) && std::isfinite(firstHalf) && std::isfinite(secondHalf) && std::isfinite(error)) {
    char buf[32];
    std::snprintf(buf, sizeof buf, " ±%.1f", std::max(2.0 * error, std::fabs(firstHalf - secondHalf) / 2.0));
    return s + buf;
  }
  const std::string a = format_db(firstHalf, lowest, highest), b = format_db(secondHalf, lowest, highest);
  return a == s && b == s ? s : s + " (" + a + " / " + b + ")";
}

}  // namespace quorvel::sweep
