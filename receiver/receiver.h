// Receiver state of one station.
#pragma once

#include <atomic>

namespace quorvel {

struct ReceiverState {
  // Shared with the window thread (display, call-mode timers, transmit
  // command); smaller SignalLevel means a stronger signal.
  std::atomic<int> SignalLevel{0};
  std::atomic<int> SquelchLevel{425};
  std::atomic<float> SnrReading{0.0f};
  std::atomic<float> SpeedEstimate{0.0f};
};

}  // namespace quorvel
