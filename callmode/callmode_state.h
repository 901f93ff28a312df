// CallModeState: the state of the selective-calling layer.
#pragma once

#include <atomic>
#include <cstdint>

namespace quorvel {

struct CallModeState {
  // Flags read by the audio threads.
  std::atomic<bool> callModeOn{false};
  std::atomic<bool> active{false};
  std::atomic<bool> soundOn{false};
  std::atomic<bool> cqCalling{false};
  // CallCheck of the own callsign; refreshed before every Active transmission.
  std::uint8_t ownCheck = 0;
};

}  // namespace quorvel
