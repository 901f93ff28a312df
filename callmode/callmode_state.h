// CallModeState: the state of the selective-calling layer.
#pragma once

#include <atomic>

namespace quorvel {

struct CallModeState {
  // Flags read by the audio threads.
  std::atomic<bool> callModeOn{false};
  std::atomic<bool> active{false};
  std::atomic<bool> soundOn{false};
  std::atomic<bool> cqCalling{false};
};

}  // namespace quorvel
