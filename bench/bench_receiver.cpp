// One receiver block step (256 samples: gain, history, two 4096-point real
// transforms, both smoothed spectra, detection, decoding), ours against the
// same step built on FFTW's real transform, which is the floor, and the deep
// receiver's block step. These measure; they do not pass or fail.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "receiver/deep_receiver.h"
#include "receiver/receiver.h"
#include "receiver/fft.h"
#include "station/station.h"

#ifdef HAVE_FFTW3F
#include <fftw3.h>
#endif

namespace {

using namespace quorvel;

// A tone that changes every 2048 samples, in noise: the receiver decodes
// (and prints) as it would on the air.
std::vector<float> test_signal(std::size_t n) {
  std::mt19937 rng(3);
  std::normal_distribution<float> g;
  std::vector<float> v(n);
  double phase = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const int tone = static_cast<int>((i / 2048) * 7 % 33);
    phase += 2 * M_PI * (1000.0 + 8.7890625 * tone) / 12000.0;
    v[i] = static_cast<float>(0.3 * std::sin(phase)) + 0.05f * g(rng);
  }
  return v;
}

// Feeds the next 256 samples as four 64-frame stereo buffers: one block step.
struct Feeder {
  std::vector<float> signal = test_signal(12000 * 30);
  std::vector<float> stereo = std::vector<float>(2 * 256);
  std::size_t pos = 0;
  const float* next_block() {
    if (pos + 256 > signal.size()) pos = 0;
    for (std::size_t i = 0; i < 256; ++i) stereo[2 * i] = stereo[2 * i + 1] = signal[pos + i];
    pos += 256;
    return stereo.data();
  }
};

// Runs block steps on `station` for as long as the benchmark asks.
void run_block_steps(benchmark::State& state, Station& station) {
  Feeder feed;
  std::uint64_t blocks = 0;
  for (auto _ : state) {
    const float* buf = feed.next_block();
    for (int b = 0; b < 4; ++b) station.input_callback(buf + 128 * b, 64);
    if (++blocks % 1024 == 0) station.ui().clear();
  }
}

void BM_ReceiverBlockStep(benchmark::State& state) {
  Station station;
  run_block_steps(state, station);
  benchmark::DoNotOptimize(station.receiver.AcceptedToneBin);
}
BENCHMARK(BM_ReceiverBlockStep);

// The same block step with the deep receiver chosen (its front end, four
// pairs of 512-point transforms, plain and ramp-weighted, timing,
// frequency, sequence decoder), at 6 and at 2 baud (speed factor 1 and 3).
void BM_DeepReceiverBlockStep(benchmark::State& state) {
  Station station;
  select_receiver(station.receiver, ReceiverKind::Deep);
  station.mode.speedFactor.store(static_cast<float>(state.range(0)));
  run_block_steps(state, station);
  benchmark::DoNotOptimize(station.receiver.PreviousSymbol);
}
BENCHMARK(BM_DeepReceiverBlockStep)->Arg(1)->Arg(3);

#ifdef HAVE_FFTW3F
// The same block step with FFTW's real transform in place of ours. The
// result differs in the last bits; the work around the transforms is the
// receiver's own.
class FftwStep {
 public:
  FftwStep() {
    in_ = fftwf_alloc_real(4096);
    out_ = fftwf_alloc_complex(2049);
    plan_ = fftwf_plan_dft_r2c_1d(4096, in_, out_, FFTW_MEASURE);
    for (int i = 0; i < 4096; ++i) window_[static_cast<std::size_t>(i)] = analysis_window(i);
  }
  ~FftwStep() {
    fftwf_destroy_plan(plan_);
    fftwf_free(in_);
    fftwf_free(out_);
  }
  void run(Station& station, float decay) {
    ReceiverState& rx = station.receiver;
    ReceiverArrays& a = *rx.arrays;
    const OperatorOptions& opt = station.options;
    std::array<float, 256> block;
    for (std::size_t i = 0; i < 256; ++i) {
      float x = a.BlockBuffer[i];
      if (!opt.agcOff.load()) {
        const float level = std::fabs(x);
        if (level > rx.AgcPeak) {
          rx.AgcPeak = (9 * rx.AgcPeak + level) / 10;
          rx.AgcHold = opt.agcFast.load() ? 1 : 6;
        }
        x = static_cast<float>(x * 0.29 / std::max(static_cast<double>(rx.AgcPeak), 0.0006));
        if (rx.AgcHold == 0) rx.AgcPeak *= decay;
        if (rx.AgcHold > 0) --rx.AgcHold;
      }
      block[i] = 4.0f * x;
    }
    std::memmove(&a.BlockHistory[0], &a.BlockHistory[1], sizeof(a.BlockHistory[0]) * 16);
    a.BlockHistory[16] = block;
    const double c = opt.fastSymbolAveraging.load() ? 0.4 : 0.13333333;
    a.PeakMarks.fill(0.0f);
    for (int pass = 0; pass < 2; ++pass) {
      for (std::size_t i = 0; i < 4096; ++i) {
        const float h = a.BlockHistory[i / 256][i % 256];
        in_[i] = pass == 0 ? window_[i] * h : h;
      }
      fftwf_execute(plan_);
      auto& spectrum = pass == 0 ? a.SmoothedSpectrum : a.PlainSpectrum;
      for (std::size_t b = 0; b < 1328; ++b) {
        const double re = out_[b][0], im = out_[b][1];
        spectrum[b] = spectrum[b] + static_cast<float>(c * (std::sqrt(re * re + im * im) - spectrum[b]));
      }
    }
    rx.BlockFill = 0;
    tone_step(station.receiver);
  }

 private:
  float* in_;
  fftwf_complex* out_;
  fftwf_plan plan_;
  std::array<float, 4096> window_;
};

void BM_ReceiverBlockStepFftw(benchmark::State& state) {
  Station station;
  Feeder feed;
  FftwStep step;
  ReceiverArrays& a = *station.receiver.arrays;
  std::uint64_t blocks = 0;
  for (auto _ : state) {
    const float* buf = feed.next_block();
    for (std::size_t i = 0; i < 256; ++i) a.BlockBuffer[i] = buf[2 * i];
    step.run(station, 0.9999f);
    if (++blocks % 1024 == 0) station.ui().clear();
  }
  benchmark::DoNotOptimize(station.receiver.AcceptedToneBin);
}
BENCHMARK(BM_ReceiverBlockStepFftw);
#endif

}  // namespace

BENCHMARK_MAIN();
