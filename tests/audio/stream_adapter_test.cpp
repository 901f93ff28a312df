#include "audio/stream_adapter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace quorvel {
namespace {

constexpr double kPi = 3.14159265358979323846;

// The station's side: records what the input callback gets and produces a
// known signal for the output.
struct Callbacks final : AudioCallbacks {
  std::vector<unsigned long> inputSizes;
  std::vector<float> left, right;  // every input frame, both channels
  int outputCalls = 0;
  long produced = 0;     // output frames made so far
  double freq = 1000.0;  // the output signal: a sine at 12000 Hz ...
  bool dc = false;       // ... or 1.0 from frame 640 on (silence before)

  int input_callback(const float* in, unsigned long frames) override {
    inputSizes.push_back(frames);
    for (unsigned long i = 0; i < frames; ++i) {
      left.push_back(in[2 * i]);
      right.push_back(in[2 * i + 1]);
    }
    return 0;
  }
  int output_callback(float* out, unsigned long frames) override {
    ++outputCalls;
    EXPECT_EQ(frames, 64u);
    for (unsigned long i = 0; i < frames; ++i, ++produced) {
      const float s = dc ? (produced >= 640 ? 1.0f : 0.0f)
                         : static_cast<float>(0.7 * std::sin(2 * kPi * freq * produced / 12000.0));
      out[2 * i] = out[2 * i + 1] = s;
    }
    return 0;
  }
};

// Device buffer sizes as a card might choose them.
std::vector<unsigned long> odd_sizes(std::size_t count) {
  std::mt19937 random(7);
  std::vector<unsigned long> sizes;
  for (std::size_t i = 0; i < count; ++i) sizes.push_back(1 + random() % 700);
  return sizes;
}

double worst_error_from_20ms(const std::vector<float>& got, double freq, int rate) {
  double worst = 0;
  for (std::size_t n = rate / 50; n < got.size(); ++n)
    worst = std::max(worst, std::abs(got[n] - 0.7 * std::sin(2 * kPi * freq * n / rate)));
  return worst;
}

TEST(StreamAdapter, InputArrivesInBlocksOf64FramesAt12000Hz) {
  struct Case {
    int rate;
    int channels;
  };
  for (const Case c : {Case{12000, 2}, Case{48000, 1}, Case{44100, 2}}) {
    SCOPED_TRACE(testing::Message() << c.rate << " Hz, " << c.channels << " channels");
    Callbacks station;
    StreamAdapter adapter(Stream::Input, c.rate, c.channels, &station);
    adapter.reset();
    long n = 0;
    for (unsigned long size : odd_sizes(400)) {
      std::vector<float> buf(size * c.channels);
      for (unsigned long i = 0; i < size; ++i, ++n) {
        buf[i * c.channels] = static_cast<float>(0.7 * std::sin(2 * kPi * 1200.0 * n / c.rate));
        for (int ch = 1; ch < c.channels; ++ch) buf[i * c.channels + ch] = -5.0f;  // ignored
      }
      adapter.take_input(buf.data(), size);
    }
    ASSERT_FALSE(station.inputSizes.empty());
    for (unsigned long s : station.inputSizes) ASSERT_EQ(s, 64u);
    EXPECT_EQ(station.left, station.right);
    // Everything but the last partial block and the converter's look-ahead.
    EXPECT_NEAR(static_cast<double>(station.left.size()), n * 12000.0 / c.rate, 64 + 20);
    EXPECT_LT(worst_error_from_20ms(station.left, 1200.0, 12000), 2e-3);
  }
}

TEST(StreamAdapter, OutputFillsWhateverTheCardAsksAtItsRate) {
  for (int rate : {12000, 48000, 44100}) {
    SCOPED_TRACE(rate);
    Callbacks station;
    StreamAdapter adapter(Stream::Output, rate, 2, &station);
    adapter.reset();
    std::vector<float> got;
    for (unsigned long size : odd_sizes(300)) {
      std::vector<float> buf(size * 2, 99.0f);
      ASSERT_TRUE(adapter.give_output(buf.data(), size));
      for (unsigned long i = 0; i < size; ++i) {
        ASSERT_EQ(buf[2 * i], buf[2 * i + 1]);
        got.push_back(buf[2 * i]);
      }
    }
    EXPECT_LT(worst_error_from_20ms(got, 1000.0, rate), 2e-3);
    if (rate == 12000) {
      // No conversion: the very samples of the tone generator.
      for (std::size_t n = 0; n < got.size(); ++n)
        ASSERT_EQ(got[n], static_cast<float>(0.7 * std::sin(2 * kPi * 1000.0 * n / 12000.0))) << n;
    }
  }
}

TEST(StreamAdapter, ADrainPlaysOutEverythingTheGeneratorMadeThenCompletes) {
  for (int rate : {12000, 48000}) {
    SCOPED_TRACE(rate);
    Callbacks station;
    station.dc = true;
    StreamAdapter adapter(Stream::Output, rate, 1, &station);
    adapter.reset();
    double sum = 0;
    std::vector<float> buf(100);
    for (int i = 0; i < 30; ++i) {
      ASSERT_TRUE(adapter.give_output(buf.data(), buf.size()));
      for (float s : buf) sum += s;
    }
    adapter.request_drain();
    const int callsAtStop = station.outputCalls;
    const long producedAtStop = station.produced;
    bool running = true;
    int rounds = 0;
    while (running && rounds++ < 100) {
      std::fill(buf.begin(), buf.end(), 99.0f);
      running = adapter.give_output(buf.data(), buf.size());
      for (float s : buf) sum += s;
    }
    EXPECT_FALSE(running) << "the drain never completed";
    EXPECT_EQ(station.outputCalls, callsAtStop);  // the generator is not asked again
    // The filter's gain at DC is one: every produced sample is in the sum,
    // rate/12000 times, the last ones included.
    EXPECT_NEAR(sum, (producedAtStop - 640) * (rate / 12000.0), 0.01);

    // The next start asks the generator again.
    adapter.reset();
    EXPECT_TRUE(adapter.give_output(buf.data(), buf.size()));
    EXPECT_GT(station.outputCalls, callsAtStop);
  }
}

}  // namespace
}  // namespace quorvel
