// Blocks, gain control, history and the two smoothed spectra.
#include <atomic>
#include <cmath>
#include <random>
#include <thread>
#include <vector>

#include "receiver/fft.h"
#include "receiver_fixture.h"

namespace quorvel::testing_rx {
namespace {

using BlockProcessing = ReceiverFixture;

std::vector<float> ramp(std::size_t n) {
  std::vector<float> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = 0.001f * static_cast<float>(i + 1);
  return v;
}

TEST_F(BlockProcessing, BlocksAreIndependentOfBufferBoundaries) {
  // One buffer of 300 frames: one block after the 256th frame, 44 samples left.
  feed(ramp(300), 300);
  EXPECT_EQ(rx.blockCount.load(), 1u);
  EXPECT_EQ(rx.BlockFill, 44);
  for (int i = 0; i < 44; ++i)
    EXPECT_FLOAT_EQ(arr.BlockBuffer[static_cast<std::size_t>(i)], 0.001f * static_cast<float>(257 + i));

  // Buffers of 64 frames complete a block on every fourth buffer.
  Station other;
  std::vector<float> stereo(128, 0.25f);
  for (int b = 1; b <= 12; ++b) {
    other.input_callback(stereo.data(), 64);
    EXPECT_EQ(other.receiver.blockCount.load(), static_cast<std::uint64_t>(b / 4)) << "buffer " << b;
  }
  // No buffer, or an empty one, changes nothing.
  EXPECT_EQ(process_input_buffer(other.receiver, nullptr, 64), 0);
  EXPECT_EQ(process_input_buffer(other.receiver, stereo.data(), 0), 0);
  EXPECT_EQ(other.receiver.BlockFill, 0);
}

TEST_F(BlockProcessing, OnlyTheFirstChannelIsUsed) {
  std::vector<float> stereo(2 * 256);
  for (int i = 0; i < 256; ++i) {
    stereo[2 * static_cast<std::size_t>(i)] = 0.0f;
    stereo[2 * static_cast<std::size_t>(i) + 1] = 1.0f;  // loud, but ignored
  }
  process_input_buffer(station.receiver, stereo.data(), 256);
  EXPECT_EQ(rx.AgcPeak, 0.0f);
  for (float x : arr.BlockHistory[16]) ASSERT_EQ(x, 0.0f);
}

TEST_F(BlockProcessing, SilenceKeepsThePeakAtZeroAndTheSpectraEmpty) {
  feed(std::vector<float>(256 * 20, 0.0f));
  EXPECT_EQ(rx.AgcPeak, 0.0f);
  for (float v : arr.SmoothedSpectrum) ASSERT_EQ(v, 0.0f);
  for (float v : arr.PlainSpectrum) ASSERT_EQ(v, 0.0f);
  // The gain at rest is 0.29 / 0.0006: a tiny sample sets the peak to a
  // tenth of itself, still below the floor.
  std::vector<float> tiny(256, 0.0f);
  tiny[0] = 1e-5f;
  feed(tiny);
  EXPECT_NEAR(arr.BlockHistory[16][0], 4 * 1e-5 * 0.29 / 0.0006, 1e-7);
}

// The gain applied to sample i of the newest block.
float gain(const ReceiverArrays& a, const std::vector<float>& in, std::size_t i) {
  return a.BlockHistory[16][i] / (4.0f * in[i]);
}

TEST_F(BlockProcessing, SoftAttackHoldAndDecay) {
  struct Case {
    bool fast;
    int heldSamples;  // samples that use the undecayed peak, counting the one that set it
    float decay;
  };
  for (const Case c : {Case{false, 7, 0.9999f}, Case{true, 2, 0.9995f}}) {
    Station s;
    s.options.agcFast = c.fast;
    // Full-scale step: the peak moves a tenth of the way each sample.
    std::vector<float> in(256, 0.001f);
    in[0] = 1.0f;
    in[1] = 1.0f;
    std::vector<float> stereo(512);
    for (std::size_t i = 0; i < 256; ++i) stereo[2 * i] = in[i];
    process_input_buffer(s.receiver, stereo.data(), 256);
    const ReceiverArrays& a = *s.receiver.arrays;
    EXPECT_FLOAT_EQ(gain(a, in, 0), 0.29f / 0.1f) << "fast " << c.fast;
    EXPECT_FLOAT_EQ(gain(a, in, 1), 0.29f / 0.19f) << "fast " << c.fast;
    // Held after the second peak (sample 1), then decaying once per sample.
    for (int i = 2; i < 1 + c.heldSamples; ++i)
      EXPECT_FLOAT_EQ(gain(a, in, static_cast<std::size_t>(i)), 0.29f / 0.19f) << "fast " << c.fast << " i " << i;
    const auto firstDecayed = static_cast<std::size_t>(1 + c.heldSamples);
    EXPECT_NEAR(gain(a, in, firstDecayed), 0.29 / (0.19 * c.decay), 2e-5) << "fast " << c.fast;
    EXPECT_GT(gain(a, in, firstDecayed), gain(a, in, firstDecayed - 1));  // a smaller peak, more gain
  }
}

TEST_F(BlockProcessing, PeakAfterAStepFromSilence) {
  std::vector<float> stereo(2 * 256, 0.0f);
  const float expected[] = {0.1f, 0.19f, 0.271f, 0.3439f};
  for (int n = 1; n <= 4; ++n) {
    Station s;
    for (int i = 0; i < n; ++i) stereo[2 * static_cast<std::size_t>(i)] = 1.0f;
    process_input_buffer(s.receiver, stereo.data(), static_cast<unsigned long>(n));  // no block yet
    s.receiver.BlockFill = 256;
    // The block step sees n samples of 1 followed by zeros.
    spectrum_step(s.receiver, 1.0f);  // decay 1: the peak after the block is the attack alone
    EXPECT_NEAR(s.receiver.AgcPeak, expected[n - 1], 1e-6) << n << " samples";
  }
}

TEST_F(BlockProcessing, AgcOffStoresFourTimesTheSample) {
  station.options.agcOff = true;
  const auto in = ramp(256);
  feed(in);
  for (std::size_t i = 0; i < 256; ++i) ASSERT_EQ(arr.BlockHistory[16][i], 4.0f * in[i]);
  EXPECT_EQ(rx.AgcPeak, 0.0f);
}

// A tone at an integer bin fills the history completely before the step.
class SmoothingCase : public ReceiverFixture {
 protected:
  static constexpr int kBin = 400;
  static float tone(std::size_t n) {
    return 0.5f * static_cast<float>(std::cos(2 * M_PI * kBin * static_cast<double>(n) / 4096.0));
  }
  void preload() {
    station.options.agcOff = true;
    for (std::size_t r = 0; r < 17; ++r)
      for (std::size_t i = 0; i < 256; ++i) arr.BlockHistory[r][i] = 4.0f * tone(r * 256 + i);
  }
  void step(std::size_t blockIndex) {
    for (std::size_t i = 0; i < 256; ++i) arr.BlockBuffer[i] = tone((17 + blockIndex) * 256 + i);
    rx.BlockFill = 256;
    spectrum_step(station.receiver, 0.9999f);
  }
  // |DFT| at kBin of the frame the step will see, windowed or not.
  static double magnitude(bool windowed) {
    double re = 0, im = 0;
    for (int i = 0; i < 4096; ++i) {
      const double h = 4.0 * tone(static_cast<std::size_t>(256 + i)) * (windowed ? analysis_window(i) : 1.0);
      re += h * std::cos(2 * M_PI * kBin * i / 4096.0);
      im -= h * std::sin(2 * M_PI * kBin * i / 4096.0);
    }
    return std::hypot(re, im);
  }
};

TEST_F(SmoothingCase, FastAveragingReachesFourTenthsThenSixtyFourHundredths) {
  preload();
  const double mw = magnitude(true), mp = magnitude(false);
  step(0);
  EXPECT_NEAR(arr.SmoothedSpectrum[kBin], 0.4 * mw, 1e-3 * mw);
  EXPECT_NEAR(arr.PlainSpectrum[kBin], 0.4 * mp, 1e-3 * mp);
  step(1);
  EXPECT_NEAR(arr.SmoothedSpectrum[kBin], 0.64 * mw, 1e-3 * mw);
  // The window spreads the tone over its neighbours; the plain frame does not.
  EXPECT_GT(arr.SmoothedSpectrum[kBin + 1], 0.1f * arr.SmoothedSpectrum[kBin]);
  EXPECT_LT(arr.PlainSpectrum[kBin + 1], 1e-3f * arr.PlainSpectrum[kBin]);
}

TEST_F(SmoothingCase, SlowAveragingUsesTheDecimalConstant) {
  station.options.fastSymbolAveraging = false;
  preload();
  step(0);
  // Exactly as the receiver does it: increment in double, added as float.
  const double re = arr.WindowedFrame.re[kBin], im = arr.WindowedFrame.im[kBin];
  const float expected = 0.0f + static_cast<float>(0.13333333 * (std::sqrt(re * re + im * im) - 0.0));
  EXPECT_EQ(arr.SmoothedSpectrum[kBin], expected);
  EXPECT_NEAR(arr.SmoothedSpectrum[kBin], 0.1333 * magnitude(true), 1e-3 * magnitude(true));
}

TEST_F(BlockProcessing, SmoothingOfEveryBinIsExact) {
  // Noise in the history and in the spectra: every bin must follow
  // S + float(c (sqrt(re^2 + im^2) - S)), magnitude and increment in double.
  for (bool fast : {true, false}) {
    Station s;
    s.options.fastSymbolAveraging = fast;
    ReceiverArrays& a = *s.receiver.arrays;
    std::mt19937 rng(5);
    std::normal_distribution<float> g;
    for (auto& row : a.BlockHistory)
      for (float& x : row) x = g(rng);
    for (std::size_t b = 0; b < 1328; ++b) {
      a.SmoothedSpectrum[b] = std::fabs(g(rng)) * 50;
      a.PlainSpectrum[b] = std::fabs(g(rng)) * 50;
    }
    const auto before = a.SmoothedSpectrum, plainBefore = a.PlainSpectrum;
    s.receiver.BlockFill = 256;
    spectrum_step(s.receiver, 0.9999f);
    const double c = fast ? 3 * 0.13333333 : 0.13333333;
    for (std::size_t b = 0; b < 1328; ++b) {
      double re = a.WindowedFrame.re[b], im = a.WindowedFrame.im[b];
      ASSERT_EQ(a.SmoothedSpectrum[b], before[b] + static_cast<float>(c * (std::sqrt(re * re + im * im) - before[b])))
          << "bin " << b;
      re = a.PlainFrame.re[b];
      im = a.PlainFrame.im[b];
      ASSERT_EQ(a.PlainSpectrum[b],
                plainBefore[b] + static_cast<float>(c * (std::sqrt(re * re + im * im) - plainBefore[b])))
          << "bin " << b;
    }
  }
}

TEST_F(BlockProcessing, TheFirstStepSeesAnEmptyFrameAndMarksAreClearedEveryBlock) {
  std::vector<float> loud(256);
  for (std::size_t i = 0; i < 256; ++i) loud[i] = static_cast<float>(std::sin(0.7 * static_cast<double>(i)));
  feed(loud);
  for (float v : arr.SmoothedSpectrum) ASSERT_EQ(v, 0.0f);
  // An all-zero frame has no peak: bin 0 gets the mark.
  EXPECT_EQ(rx.PeakBin, 0);
  feed(loud);
  float sum = 0;
  for (float v : arr.SmoothedSpectrum) sum += v;
  EXPECT_GT(sum, 0.0f);
  int marks = 0;
  for (float v : arr.PeakMarks) marks += v != 0.0f;
  EXPECT_EQ(marks, 1);
  EXPECT_EQ(arr.PeakMarks[static_cast<std::size_t>(rx.PeakBin)], 255.0f);

  // The painter's copy is the published spectrum of the last block.
  std::vector<float> shown(1328), marksShown(1328);
  snapshot_spectrum(station.receiver, shown.data(), marksShown.data());
  for (std::size_t b = 0; b < 1328; ++b) {
    ASSERT_EQ(shown[b], arr.SmoothedSpectrum[b]);
    ASSERT_EQ(marksShown[b], arr.PeakMarks[b]);
  }
}

}  // namespace
}  // namespace quorvel::testing_rx

namespace quorvel::testing_rx {
namespace {

TEST(SpectrumHandOver, APaintNeverSeesTwoBlocksMixed) {
  // The audio thread runs block steps on a tone that hops every 3 blocks;
  // the painter copies meanwhile. In every copy the mark must sit on the
  // strongest bin of the copied spectrum, as it did in the block that
  // published it.
  Station station;
  std::atomic<bool> done{false};
  std::thread audio([&] {
    std::vector<float> stereo(2 * 64);
    double phase = 0;
    for (int buffer = 0; buffer < 4 * 600; ++buffer) {
      const int tone = (buffer / 12) % 33;
      for (std::size_t i = 0; i < 64; ++i) {
        phase += 2 * M_PI * (1000.0 + 8.7890625 * tone) / 12000.0;
        stereo[2 * i] = static_cast<float>(0.5 * std::sin(phase));
      }
      station.input_callback(stereo.data(), 64);
      if (buffer % 256 == 0) station.ui().clear();
    }
    done = true;
  });
  std::vector<float> spectrum(1328), marks(1328);
  int checked = 0;
  while (!done) {
    snapshot_spectrum(station.receiver, spectrum.data(), marks.data());
    int marked = -1, count = 0;
    for (int b = 0; b < 1328; ++b)
      if (marks[static_cast<std::size_t>(b)] != 0.0f) {
        marked = b;
        ++count;
      }
    if (count == 0) continue;  // nothing published yet
    ASSERT_EQ(count, 1);
    int best = 0;
    float bestValue = 0.0f;
    for (int b = 318; b <= 466; ++b)
      if (spectrum[static_cast<std::size_t>(b)] > bestValue) {
        bestValue = spectrum[static_cast<std::size_t>(b)];
        best = b;
      }
    ASSERT_EQ(marked, best);
    ++checked;
  }
  audio.join();
  EXPECT_GT(checked, 0);
}

}  // namespace
}  // namespace quorvel::testing_rx
