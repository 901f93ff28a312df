#pragma once
// The JACK server's cycle clock, for streams that PortAudio runs on JACK.
//
// PortAudio does not hand its JACK client out, so this opens a client of its
// own, with no ports and never activated, only to read the server's frame
// time at the start of the current cycle and its period. Both read the
// server's shared state and may be called from the stream callbacks.

#include <atomic>
#include <cstdint>
#include <string>

namespace quorvel {

class JackCycleClock {
 public:
  JackCycleClock() = default;
  ~JackCycleClock();
  JackCycleClock(const JackCycleClock&) = delete;
  JackCycleClock& operator=(const JackCycleClock&) = delete;

  // Connects to the running server (never starts one); false if there is
  // none. Opening an open clock keeps it.
  bool open(const std::string& clientName);
  // Disconnects. `serverGone`: the server died, and closing would wait for
  // it; the connection is then left as it is.
  void close(bool serverGone = false);
  bool is_open() const { return client_.load(std::memory_order_acquire) != nullptr; }

  // The frame time at which the server's current cycle began, and the
  // frames of one cycle; 0 while closed.
  std::uint32_t cycle_start() const;
  std::uint32_t period() const;

 private:
  std::atomic<void*> client_{nullptr};
};

}  // namespace quorvel
