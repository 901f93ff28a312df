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

TEST(SensitivityFigures, SpreadIsTwiceTheJackknifeErrorOrBothHalves) {
  struct Case {
    double all, first, second, error;
    bool halves;
    const char* expected;
  } const cases[] = {
      {-14.04, -14.3, -13.7, 0.2, true, "-14.0 ±0.4"},
      {-14.04, -14.3, -13.7, 0.1, true, "-14.0 ±0.3"},  // never less than half the halves' difference
      {-14.04, -14.3, -13.7, 0.2, false, "-14.0"},
      {-14.04, -14.3, -13.7, NAN, true, "-14.0 (-14.3 / -13.7)"},
      {4.6, 2.1, NAN, 0.5, true, "4.6 (2.1 / > 18)"},
      {NAN, 13.4, 16.0, NAN, true, "> 18 (13.4 / 16.0)"},
      {-INFINITY, -INFINITY, -25.2, NAN, true, "<= -26 (<= -26 / -25.2)"},
      {-INFINITY, -INFINITY, -INFINITY, NAN, true, "<= -26"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(format_spread(c.all, c.first, c.second, c.error, c.halves, -26, 18), c.expected) << c.expected;
}

TEST(SensitivityFigures, JackknifeErrorOfLeaveOneOutFigures) {
  // Figures without each of four transmissions: -14.0, -14.2, -14.0, -13.8;
  // mean -14.0, squares 0.08, error sqrt(3/4 * 0.08) = 0.245.
  EXPECT_NEAR(jackknife_error(-14.0, {-14.0, -14.2, -14.0, -13.8}), 0.2449, 1e-3);
  EXPECT_DOUBLE_EQ(jackknife_error(-14.0, {-14.0, -14.0, -14.0}), 0.0);
  EXPECT_TRUE(std::isnan(jackknife_error(-14.0, {-14.0, NAN, -14.1})));
  EXPECT_TRUE(std::isnan(jackknife_error(-14.0, {-14.0, -INFINITY})));
  EXPECT_TRUE(std::isnan(jackknife_error(NAN, {-14.0, -14.1})));
  EXPECT_TRUE(std::isnan(jackknife_error(-14.0, {-14.0})));
}

}  // namespace
