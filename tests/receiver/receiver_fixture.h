// A station whose receiver is driven directly, with the characters it hands
// to the selective-calling step collected through the receiver's tap.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "receiver/receiver.h"
#include "station/headless_ui.h"
#include "station/station.h"

namespace quorvel::testing_rx {

class ReceiverFixture : public ::testing::Test {
 protected:
  Station station;
  ReceiverState& rx = station.receiver;
  ReceiverArrays& arr = *station.receiver.arrays;
  std::string handedOn;  // every character handed to the selective-calling step

  void SetUp() override {
    station.set_char_observer(
        [](void* user, int c) { static_cast<std::string*>(user)->push_back(static_cast<char>(c)); }, &handedOn);
  }

  // Replays the window requests made so far on a fresh headless window,
  // after the window side took what the receiver decided.
  HeadlessUi window() {
    HeadlessUi ui;
    station.process_audio_events();
    station.ui().deliver(ui);
    return ui;
  }

  // Feeds mono samples as interleaved stereo buffers of `frames` frames; the
  // second channel carries a different signal that must be ignored.
  void feed(const std::vector<float>& mono, unsigned long frames = 64) {
    std::vector<float> stereo(2 * frames);
    for (std::size_t pos = 0; pos < mono.size(); pos += frames) {
      const std::size_t n = std::min<std::size_t>(frames, mono.size() - pos);
      for (std::size_t i = 0; i < n; ++i) {
        stereo[2 * i] = mono[pos + i];
        stereo[2 * i + 1] = 0.77f;
      }
      process_input_buffer(station.receiver, stereo.data(), n);
    }
  }
};

}  // namespace quorvel::testing_rx
