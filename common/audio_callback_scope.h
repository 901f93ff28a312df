// AudioCallbackScope: marks the code that runs as an audio callback. The
// station's two callbacks open one for their whole length; a check that must
// see what the callbacks do (a test counting allocations or file access)
// asks active() from its hooks. Costs a thread-local increment and decrement.
#pragma once

namespace quorvel {

class AudioCallbackScope {
 public:
  AudioCallbackScope() noexcept { ++depth_; }
  ~AudioCallbackScope() { --depth_; }
  AudioCallbackScope(const AudioCallbackScope&) = delete;
  AudioCallbackScope& operator=(const AudioCallbackScope&) = delete;

  // True on a thread that is inside an audio callback.
  static bool active() noexcept { return depth_ > 0; }

 private:
  static inline thread_local int depth_ = 0;
};

}  // namespace quorvel
