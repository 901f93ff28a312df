// The figures the sensitivity sweep reads off a CER curve.
#include "../../bench/sensitivity_figures.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace quorvel::sweep;

TEST(SensitivityFigures, CrossingAndSettledInterpolateInLogCer) {
  const std::vector<double> snrs = {-3, -2, -1, 0, 1};
  // Falls to 1 % at -2, rises above it again at -1 (a fade), stays below
  // from then on; a measured 0 counts as 1e-4.
  const std::vector<double> cer = {0.5, 0.005, 0.02, 0.004, 0.0};
  EXPECT_NEAR(crossing(snrs, cer, 0.01), -3 + std::log(0.02) / std::log(0.01), 1e-9);
  EXPECT_NEAR(settled(snrs, cer, 0.01), -1 + std::log(0.5) / std::log(0.2), 1e-9);
  EXPECT_NEAR(crossing(snrs, cer, 0.001), std::log(0.25) / std::log(0.025), 1e-9);
  EXPECT_NEAR(crossing(snrs, {0.5, 0.2, 0.05, 0.0, 0.0}, 0.1), -1.5, 1e-9);

  EXPECT_TRUE(std::isinf(crossing(snrs, cer, 0.6)));  // there at the lowest SNR
  EXPECT_TRUE(std::isinf(settled(snrs, cer, 0.6)));
  EXPECT_TRUE(std::isnan(crossing(snrs, {0.5, 0.4, 0.3, 0.2, 0.1}, 0.05)));  // never that low
  EXPECT_TRUE(std::isnan(settled(snrs, {0.5, 0.0, 0.0, 0.0, 0.02}, 0.01)));  // above again at the top
}

TEST(SensitivityFigures, SpreadIsHalfTheDifferenceOrBothHalves) {
  struct Case {
    double all, first, second;
    bool halves;
    const char* expected;
  } const cases[] = {
      {-14.04, -14.3, -13.7, true, "-14.0 ±0.3"},
      {-14.04, -14.3, -13.7, false, "-14.0"},
      {4.6, 2.1, NAN, true, "4.6 (2.1 / > 18)"},
      {NAN, 13.4, 16.0, true, "> 18 (13.4 / 16.0)"},
      {-INFINITY, -INFINITY, -25.2, true, "<= -26 (<= -26 / -25.2)"},
      {-INFINITY, -INFINITY, -INFINITY, true, "<= -26"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(format_spread(c.all, c.first, c.second, c.halves, -26, 18), c.expected) << c.expected;
}

}  // namespace
