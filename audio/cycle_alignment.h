#pragma once
// Keeping a stream on the sound server's cycle clock.
//
// A sound server that runs the graph in fixed cycles (JACK) sometimes skips
// a client's callback: the client woke too late and the server went on. The
// frames of that cycle are gone, and when the stream simply carries on, the
// tone after the gap is out of step with the tone before it by one cycle. The
// receiver takes a jump in the tone's timing much harder than a short
// silence, so each direction keeps its frames on the server's clock instead:
// the transmitter skips the frames that were never played, the receiver gets
// silence for the frames it never got. The tone then keeps its phase across
// the gap, as if the sound had only faded for a moment.
//
// The clock is the frame time at which the server's current cycle began, as
// the callback reads it. It is exact, but a callback that runs late, in the
// next cycle, reads the next cycle's start, and the callback that follows it
// reads the same value again: that pair missed nothing. The receiver holds
// back kHeldBlocks blocks and takes the smallest start its later blocks allow
// (later start minus the frames between), which tells the late callback from
// a missed cycle and puts the silence where the frames were lost. The
// transmitter cannot wait: it skips at once, and a callback that serves a
// cycle already served plays silence while the generator waits, so that it
// never runs ahead of the clock.
//
// Only gaps up to kMaxGapBlocks blocks are bridged; a longer stall (the
// machine was suspended, the server was restarted) is taken as a pause and
// the stream carries on from where it is. A clock that stops advancing while
// the callbacks still come would have the transmitter hold every block: it
// gives the clock up after a few held blocks in a row and passes the blocks
// straight on (the receiver passes them on anyway). Both directions allocate
// at construction only.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace quorvel {

namespace cycle_clock {
// Frames from `from` to `to` on the server's 32-bit frame clock, which wraps.
inline std::int64_t distance(std::uint32_t from, std::uint32_t to) {
  return static_cast<std::int32_t>(to - from);
}
}  // namespace cycle_clock

constexpr int kMaxGapBlocks = 16;

// Whether the clock's readings can be trusted for a stream: each callback
// must serve one cycle of the server. A callback that reads the same cycle
// start as the one before it ran late; on a JACK server that happens now
// and then under load. Many of them mean that the callbacks do not map one
// to one onto the server's cycles. Seen under PipeWire's JACK: once another
// client made it run cycles of 2048 frames, the clock's own client, never
// activated, still told 1024, the size of the stream's callbacks, and the
// transmitter bridged half its output, as when two callbacks serve each
// cycle and every second one reads the start of the first (docs/sound.md). More than kMaxRepeats such repeats within
// any kWindow callbacks drop the clock for the stream, for good.
class CycleClockTrust {
 public:
  static constexpr int kWindow = 32;
  static constexpr int kMaxRepeats = 6;

  // One callback's reading; returns whether the clock is still trusted.
  bool observe(std::uint32_t cycleStart) {
    if (dropped_) return false;
    if (seen_ && cycleStart == last_) ++repeats_;
    seen_ = true;
    last_ = cycleStart;
    if (repeats_ > kMaxRepeats) dropped_ = true;
    if (++callbacks_ == kWindow) callbacks_ = repeats_ = 0;
    return !dropped_;
  }
  bool dropped() const { return dropped_; }
  void reset() { *this = CycleClockTrust(); }

 private:
  bool seen_ = false, dropped_ = false;
  std::uint32_t last_ = 0;
  int callbacks_ = 0, repeats_ = 0;
};

// The transmitting direction.
class OutputAlignment {
 public:
  static constexpr long kHold = -1;
  // A late callback and the one after it in the same cycle make one held
  // block; a callback never runs cycles ahead of the server. More held
  // blocks in a row than this: the clock stands still.
  static constexpr int kMaxHeldInRow = 4;

  // Before a callback of `frames` frames that runs in the cycle beginning at
  // `cycleStart`: the frames the generator skips before it fills this block
  // (0: none), or kHold when this block repeats a cycle already served (the
  // block is silence and the generator waits). Once the clock stood still,
  // 0 for every block until reset().
  long before_block(std::uint32_t cycleStart, unsigned long frames) {
    if (gaveUp_) return 0;
    if (!started_) {
      started_ = true;
      next_ = cycleStart;
    }
    const std::int64_t ahead = cycle_clock::distance(next_, cycleStart);
    if (ahead < 0 && -ahead <= static_cast<std::int64_t>(frames) * kMaxGapBlocks) {
      if (++heldInRow_ <= kMaxHeldInRow) return kHold;
      gaveUp_ = true;
      return 0;
    }
    heldInRow_ = 0;
    long skip = 0;
    if (ahead > 0 && ahead <= static_cast<std::int64_t>(frames) * kMaxGapBlocks) skip = static_cast<long>(ahead);
    // A longer gap either way is a pause: carry on from the clock.
    next_ = cycleStart + static_cast<std::uint32_t>(frames);
    return skip;
  }
  // The clock stood still and was given up: blocks pass straight on.
  bool gave_up() const { return gaveUp_; }
  void reset() { *this = OutputAlignment(); }

 private:
  bool started_ = false, gaveUp_ = false;
  int heldInRow_ = 0;
  std::uint32_t next_ = 0;  // the cycle start the next block should have
};

// The receiving direction: blocks go in with their cycle start and come out
// kHeldBlocks blocks later, with silence in front of a block when frames
// were lost before it.
class InputAlignment {
 public:
  static constexpr int kHeldBlocks = 2;

  // Room for blocks of up to maxFrames frames of `channels` interleaved
  // channels.
  InputAlignment(unsigned long maxFrames, int channels)
      : maxFrames_(maxFrames),
        channels_(channels),
        data_((kHeldBlocks + 1) * maxFrames * static_cast<unsigned long>(channels)) {}

  // Takes one block; `sink(samples, frames)` receives what is decided, in
  // order: silence as a null pointer, then blocks. A block larger than the
  // room, or of another size than the blocks held, passes what is held and
  // goes through at once.
  template <class Sink>
  void push(std::uint32_t cycleStart, const float* samples, unsigned long frames, Sink&& sink) {
    if (frames == 0) return;
    if (frames > maxFrames_ || (count_ > 0 && frames != frames_)) {
      flush(sink);
      sink(samples, frames);
      return;
    }
    frames_ = frames;
    const std::size_t slot = (first_ + count_) % (kHeldBlocks + 1);
    const std::size_t n = frames * static_cast<std::size_t>(channels_);
    if (samples)
      std::memcpy(&data_[slot * maxFrames_ * channels_], samples, n * sizeof(float));
    else
      std::fill_n(&data_[slot * maxFrames_ * channels_], n, 0.0f);
    start_[slot] = cycleStart;
    ++count_;
    if (count_ > kHeldBlocks) release_first(sink, true);
  }

  // Passes every block held, without looking further (a stopping stream).
  template <class Sink>
  void flush(Sink&& sink) {
    while (count_ > 0) release_first(sink, false);
  }

  void reset() {
    count_ = 0;
    started_ = false;
  }
  std::uint64_t filled_frames() const { return filled_; }

 private:
  template <class Sink>
  void release_first(Sink& sink, bool lookAhead) {
    const std::size_t slot = first_;
    // The earliest start this block can have had: a later block that shows
    // an earlier cycle for it proves this one ran late.
    std::uint32_t start = start_[slot];
    if (lookAhead)
      for (std::size_t j = 1; j < count_; ++j) {
        const std::uint32_t later =
            start_[(first_ + j) % (kHeldBlocks + 1)] - static_cast<std::uint32_t>(j * frames_);
        if (cycle_clock::distance(start, later) < 0) start = later;
      }
    if (!started_) {
      started_ = true;
      next_ = start;
    }
    const std::int64_t gap = cycle_clock::distance(next_, start);
    if (gap > 0 && gap <= static_cast<std::int64_t>(frames_) * kMaxGapBlocks) {
      filled_ += static_cast<std::uint64_t>(gap);
      for (std::int64_t left = gap; left > 0;) {
        const unsigned long part = static_cast<unsigned long>(std::min<std::int64_t>(left, frames_));
        sink(static_cast<const float*>(nullptr), part);
        left -= static_cast<std::int64_t>(part);
      }
      next_ = start;
    } else if (gap > 0 || -gap > static_cast<std::int64_t>(frames_) * kMaxGapBlocks) {
      next_ = start;  // a pause, or a clock that went back: carry on
    }
    // A block that shows an earlier cycle than expected (late callbacks on
    // both sides) still goes out: its frames are real.
    sink(static_cast<const float*>(&data_[slot * maxFrames_ * channels_]), frames_);
    next_ += static_cast<std::uint32_t>(frames_);
    first_ = (first_ + 1) % (kHeldBlocks + 1);
    --count_;
  }

  unsigned long maxFrames_;
  int channels_;
  std::vector<float> data_;
  std::uint32_t start_[kHeldBlocks + 1] = {};
  std::size_t first_ = 0;
  std::size_t count_ = 0;
  unsigned long frames_ = 0;
  bool started_ = false;
  std::uint32_t next_ = 0;
  std::uint64_t filled_ = 0;
};

}  // namespace quorvel
