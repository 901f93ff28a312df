#pragma once
// One stream direction kept on a JACK server's cycle clock (see
// cycle_alignment.h): the sound device's callbacks pass their blocks through
// here. Everything is sized by prepare(), outside the callbacks.

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "audio/cycle_alignment.h"
#include "audio/jack_cycle_clock.h"

namespace quorvel {

class ClockedDirection {
 public:
  // Keeps the direction on `clock` (nullptr: passes blocks straight on) for
  // blocks of `frames` frames of `channels` interleaved channels; bridged
  // frames are added to `bridged`.
  void prepare(const JackCycleClock* clock, bool input, unsigned long frames, int channels,
               std::atomic<std::uint64_t>* bridged) {
    clock_ = clock;
    bridged_ = bridged;
    channels_ = std::max(channels, 1);
    frames_ = clock ? std::max<unsigned long>(frames, 1) : 0;
    spare_.assign(frames_ * static_cast<unsigned long>(channels_), 0.0f);
    trust_.reset();
    dropped_.store(false, std::memory_order_relaxed);
    input_.reset();
    if (clock && input) input_ = std::make_unique<InputAlignment>(frames_, channels_);
  }
  // The clock's readings did not follow the callbacks (CycleClockTrust), or
  // it stood still (OutputAlignment): the stream runs unaligned since.
  bool clock_dropped() const { return dropped_.load(std::memory_order_relaxed); }
  void reset() {
    output_.reset();
    if (input_) input_->reset();
  }

  // An input block: `deliver(samples, frames)` gets it, maybe after silence
  // for frames lost before it, maybe a few blocks later.
  template <class Deliver>
  void take_input(const float* in, unsigned long frames, Deliver&& deliver) {
    auto sink = [&](const float* p, unsigned long n) {
      if (!p) {
        std::fill_n(spare_.begin(), n * static_cast<unsigned long>(channels_), 0.0f);
        p = spare_.data();
      }
      deliver(p, n);
    };
    std::uint32_t start = 0;
    if (input_ && aligned_start(frames, start)) {
      const std::uint64_t before = input_->filled_frames();
      input_->push(start, in, frames, sink);
      count(input_->filled_frames() - before);
      return;
    }
    if (input_) input_->flush(sink);
    deliver(in, frames);
  }

  // An output block of `channels` interleaved channels, filled by
  // `produce(out, frames)` (false once a drain has played out), which also
  // makes and drops the frames of cycles never played. Returns what the last
  // `produce` returned.
  template <class Produce>
  bool give_output(float* out, unsigned long frames, Produce&& produce) {
    std::uint32_t start = 0;
    if (aligned_start(frames, start)) {
      const long skip = output_.before_block(start, frames);
      if (output_.gave_up()) dropped_.store(true, std::memory_order_relaxed);  // the clock stood still
      if (skip == OutputAlignment::kHold) {
        std::memset(out, 0, frames * static_cast<unsigned long>(channels_) * sizeof(float));
        return true;
      }
      if (skip > 0) count(static_cast<std::uint64_t>(skip));
      for (long left = skip; left > 0;) {
        const unsigned long part = std::min<unsigned long>(static_cast<unsigned long>(left), frames);
        if (!produce(spare_.data(), part)) {
          std::memset(out, 0, frames * static_cast<unsigned long>(channels_) * sizeof(float));
          return false;
        }
        left -= static_cast<long>(part);
      }
    }
    return produce(out, frames);
  }

 private:
  // The cycle start of this callback's block, when the stream can be kept
  // on the clock: one callback per server cycle, within the size prepared.
  bool aligned_start(unsigned long frames, std::uint32_t& start) {
    if (!clock_ || frames > frames_ || clock_->period() != frames || trust_.dropped()) return false;
    start = clock_->cycle_start();
    if (trust_.observe(start)) return true;
    dropped_.store(true, std::memory_order_relaxed);
    return false;
  }
  void count(std::uint64_t frames) {
    if (frames && bridged_) bridged_->fetch_add(frames, std::memory_order_relaxed);
  }

  const JackCycleClock* clock_ = nullptr;
  std::atomic<std::uint64_t>* bridged_ = nullptr;
  int channels_ = 1;
  unsigned long frames_ = 0;
  std::vector<float> spare_;  // silence for the receiver, or skipped frames
  OutputAlignment output_;
  std::unique_ptr<InputAlignment> input_;
  CycleClockTrust trust_;
  std::atomic<bool> dropped_{false};
};

}  // namespace quorvel
