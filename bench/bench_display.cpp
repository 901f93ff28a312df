// One DisplayTimer tick of the display model: two waterfall rows, the
// waterfall copied into the image, the meters. With CallMode off and on,
// and with everything drawn (after a layout change or a squelch line
// outside the meter).
#include <benchmark/benchmark.h>

#include <memory>
#include <random>

#include "display/display_model.h"

namespace {

using namespace quorvel;
using namespace quorvel::display;

std::unique_ptr<DisplayInput> band_input(bool callModeOn) {
  auto in = std::make_unique<DisplayInput>();
  std::mt19937 rng(1);
  std::exponential_distribution<float> noise(1.0f / 3.0f);
  for (float& v : in->smoothedSpectrum) v = noise(rng);
  for (int b = 380; b < 384; ++b) in->smoothedSpectrum[b] = 120.0f;  // a signal
  in->peakMarks[382] = 255.0f;
  in->signalLevel = 400;
  in->squelchLevel = 425;
  in->speedEstimate = 8.0f;
  in->waterfallBrightness = 30;
  in->callModeOn = callModeOn;
  return in;
}

void BM_DisplayTick(benchmark::State& state) {
  const auto in = band_input(state.range(0) != 0);
  DisplayModel model;
  model.on_display_timer(*in);
  for (auto _ : state) {
    benchmark::DoNotOptimize(model.on_display_timer(*in));
    benchmark::DoNotOptimize(model.pixels()[370 * kFrameWidth + 60]);
  }
}
BENCHMARK(BM_DisplayTick)->Arg(0)->Arg(1)->ArgName("callmode");

void BM_DisplayTickDrawingEverything(benchmark::State& state) {
  const auto in = band_input(false);
  DisplayModel model;
  for (auto _ : state) {
    model.invalidate();
    benchmark::DoNotOptimize(model.on_display_timer(*in));
    benchmark::DoNotOptimize(model.pixels()[370 * kFrameWidth + 60]);
  }
}
BENCHMARK(BM_DisplayTickDrawingEverything);

}  // namespace

BENCHMARK_MAIN();
