/*
 * Checks the simulated sound card used by the station tests. Callbacks should run only for a
 * stream that is both open and started. Each device call, with its failure code, should land in
 * the call log. Injected failures should fire only for the chosen operation and stream, and only
 * as many times as asked.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "audio/simulated_audio.h"

namespace quorvel {
namespace {

// Counts callback runs and frames. Both callbacks return result, so a test can make a callback ask
// its stream to stop by setting it nonzero, as at 521.
struct Counting : AudioCallbacks {
  int inputs = 0, outputs = 0;
  unsigned long frames = 0;
  int result = 0;
  int input_callback(const float*, unsigned long n) override {
    ++inputs;
    frames += n;
    return result;
  }
  int output_callback(float* out, unsigned long n) override {
    ++outputs;
    // Writes two floats per frame, so a 64-frame run fills all 128 entries of the buffer; buf[127]
    // reading 0.5 shows the last one was reached.
    for (unsigned long i = 0; i < 2 * n; ++i) out[i] = 0.5f;
    return result;
  }
};

TEST(SimulatedAudio, CallbacksRunOnlyWhileTheirStreamRuns) {
  SimulatedAudioDevice dev({"card A", "card B"});
  Counting cb;
  std::vector<float> buf(128, 0.0f);
  // Opening before initialize fails. With two names given, device index 2 is past the end and is
  // refused as an invalid device.
  EXPECT_EQ(dev.open_stream(Stream::Input, 0, 0, &cb), SimulatedAudioDevice::kNotInitialized);
  ASSERT_EQ(dev.initialize(), 0);
  EXPECT_EQ(dev.open_stream(Stream::Input, 2, 0, &cb), SimulatedAudioDevice::kInvalidDevice);
  ASSERT_EQ(dev.open_stream(Stream::Input, 1, 0, &cb), 0);
  ASSERT_EQ(dev.open_stream(Stream::Output, 0, 1, &cb), 0);
  EXPECT_FALSE(dev.run_input(buf.data(), 64)) << "opened, not started";
  ASSERT_EQ(dev.start_stream(Stream::Input), 0);
  EXPECT_EQ(dev.start_stream(Stream::Input), SimulatedAudioDevice::kAlreadyRunning);
  EXPECT_TRUE(dev.run_input(buf.data(), 64));
  EXPECT_FALSE(dev.run_output(buf.data(), 64));
  ASSERT_EQ(dev.stop_stream(Stream::Input), 0);
  EXPECT_FALSE(dev.run_input(buf.data(), 64));
  ASSERT_EQ(dev.start_stream(Stream::Output), 0);
  EXPECT_TRUE(dev.run_output(buf.data(), 64));
  EXPECT_EQ(buf[127], 0.5f);
  EXPECT_EQ(cb.inputs, 1);
  EXPECT_EQ(cb.frames, 64u);
  EXPECT_EQ(cb.outputs, 1);
  // A callback that asks to stop ends its stream.
  cb.result = 1;
  EXPECT_TRUE(dev.run_output(buf.data(), 64));
  EXPECT_FALSE(dev.is_running(Stream::Output));
  ASSERT_EQ(dev.close_stream(Stream::Output), 0);
  EXPECT_FALSE(dev.is_open(Stream::Output));
  EXPECT_EQ(dev.device_count(), 2);
  EXPECT_EQ(dev.device_name(1), "card B");
  EXPECT_EQ(dev.device_name(2), "");
  // Only device calls are logged, with " -> code" after a failing one; run_input, run_output and
  // the name queries do not appear.
  const std::vector<std::string> want = {
      "open Input 0 0 -> -1", "initialize",        "open Input 2 0 -> -2", "open Input 1 0", "open Output 0 1",
      "start Input",          "start Input -> -4", "stop Input",           "start Output",   "close Output"};
  EXPECT_EQ(dev.calls(), want);
}

TEST(SimulatedAudio, ConfiguredFailures) {
  SimulatedAudioDevice dev;
  Counting cb;
  // The arguments are the operation, the code, the stream it applies to (nullopt for either), and
  // how many times it fires. Without a count it fires until clear_failures, as the Start failure
  // shows.
  dev.set_failure(SimulatedAudioDevice::Op::Open, -9996, Stream::Output, 1);
  dev.set_failure(SimulatedAudioDevice::Op::Start, -77, Stream::Input);
  dev.set_failure(SimulatedAudioDevice::Op::Initialize, -5000, std::nullopt, 2);
  EXPECT_EQ(dev.initialize(), -5000);
  EXPECT_EQ(dev.initialize(), -5000);
  EXPECT_EQ(dev.initialize(), 0);
  // Only the initialize that succeeded is counted.
  EXPECT_EQ(dev.init_count(), 1);
  EXPECT_EQ(dev.open_stream(Stream::Input, 0, 0, &cb), 0) << "the open failure is for the OutputStream";
  EXPECT_EQ(dev.open_stream(Stream::Output, 0, 0, &cb), -9996);
  EXPECT_EQ(dev.open_stream(Stream::Output, 0, 0, &cb), 0) << "only once";
  EXPECT_EQ(dev.start_stream(Stream::Input), -77);
  EXPECT_EQ(dev.start_stream(Stream::Input), -77) << "until cleared";
  EXPECT_FALSE(dev.is_running(Stream::Input));
  dev.clear_failures();
  EXPECT_EQ(dev.start_stream(Stream::Input), 0);
  EXPECT_EQ(dev.error_text(-77), "Simulated audio error -77");
  EXPECT_EQ(dev.terminate(), 0);
  // After terminate the device is no longer initialized, so a second terminate fails the same way
  // as an early open.
  EXPECT_EQ(dev.terminate(), SimulatedAudioDevice::kNotInitialized);
}

}  // namespace
}  // namespace quorvel
