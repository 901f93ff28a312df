#pragma once
// The JACK server's cycle clock, for streams that PortAudio runs on JACK.
//
// PortAudio does not hand its JACK client out, so this opens a client of its
// own, with no ports and never activated, only to read the server's frame
// time at the start of the current cycle and its period. Both read the
// server's shared state and may be called from the stream callbacks.
//
// A build without JACK's development files (QUORVEL_HAVE_JACK 0, see the
// QUORVEL_WITH_JACK option) has a clock that never opens: streams on a JACK
// server then run unaligned, as on any other sound system.

#include <atomic>
#include <cstdint>
#include <string>

// Set for everything that uses the sound devices (CMakeLists.txt): the class
// must look the same in every file.
#ifndef QUORVEL_HAVE_JACK
#error "QUORVEL_HAVE_JACK must be defined (0 or 1) by the build"
#endif

namespace quorvel {

class JackCycleClock {
 public:
  // Whether this build can read a JACK server's clock at all.
  static constexpr bool kAvailable = QUORVEL_HAVE_JACK != 0;

  JackCycleClock() = default;
  JackCycleClock(const JackCycleClock&) = delete;
  JackCycleClock& operator=(const JackCycleClock&) = delete;

#if QUORVEL_HAVE_JACK
  ~JackCycleClock();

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
#else
  bool open(const std::string&) { return false; }
  void close(bool = false) {}
  bool is_open() const { return false; }
  std::uint32_t cycle_start() const { return 0; }
  std::uint32_t period() const { return 0; }
#endif
};

}  // namespace quorvel
