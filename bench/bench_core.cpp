// Speed of the signal-path primitives. These measure; they do not pass or fail.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "receiver/fft.h"
#include "station/station.h"

#ifdef HAVE_FFTW3F
#include <fftw3.h>
#endif

namespace {

std::vector<float> noise(int n) {
  std::mt19937 rng(1);
  std::normal_distribution<float> g;
  std::vector<float> v(static_cast<std::size_t>(n));
  for (auto& x : v) x = g(rng);
  return v;
}

void BM_RealFft4096(benchmark::State& state) {
  const auto input = noise(4096);
  std::vector<float> re(4096), im(4096);
  for (auto _ : state) {
    std::copy(input.begin(), input.end(), re.begin());
    quorvel::real_fft(4096, re.data(), im.data());
    benchmark::DoNotOptimize(re.data());
  }
}
BENCHMARK(BM_RealFft4096);

#ifdef HAVE_FFTW3F
// FFTW's real transform of the same size: the floor for ours.
void BM_FftwReal4096(benchmark::State& state) {
  const auto input = noise(4096);
  float* in = fftwf_alloc_real(4096);
  fftwf_complex* out = fftwf_alloc_complex(2049);
  fftwf_plan plan = fftwf_plan_dft_r2c_1d(4096, in, out, FFTW_MEASURE);
  for (auto _ : state) {
    std::copy(input.begin(), input.end(), in);
    fftwf_execute(plan);
    benchmark::DoNotOptimize(out);
  }
  fftwf_destroy_plan(plan);
  fftwf_free(in);
  fftwf_free(out);
}
BENCHMARK(BM_FftwReal4096);
#endif

// One 64-frame buffer of the tone generator while it sends text.
void BM_FillOutputBuffer64(benchmark::State& state) {
  quorvel::Station station;
  station.txrx.transmitting = 1;
  std::vector<float> buf(128);
  const std::string text(4000, 'e');
  for (auto _ : state) {
    if (station.transmitQueue.empty()) {
      station.transmit_type(text);
      station.ui().clear();
    }
    station.output_callback(buf.data(), 64);
    benchmark::DoNotOptimize(buf.data());
    if (station.tone.symbolClock == 0) {
      station.process_audio_events();
      station.ui().clear();
    }
  }
}
BENCHMARK(BM_FillOutputBuffer64);

}  // namespace

BENCHMARK_MAIN();
