/*
 * Implements both audio-thread paths of the adapter. take_input copies the card's first channel in
 * chunks of at most kChunk frames, converts each chunk when needed and packs the result into
 * 64-frame stereo blocks for input_callback. give_output serves card frames from a FIFO that
 * refill fills one 64-frame block at a time, from output_callback or, once a drain is requested,
 * from zeros. request_drain writes the zero count before it sets the flag with release ordering,
 * and refill reads that flag with acquire.
 */
#include "audio/stream_adapter.h"

#include <algorithm>
#include <cstring>

namespace quorvel {

StreamAdapter::StreamAdapter(Stream kind, int deviceRate, int deviceChannels, AudioCallbacks* callbacks)
    : kind_(kind), channels_(std::max(deviceChannels, 1)), callbacks_(callbacks) {
  const bool input = kind_ == Stream::Input;
  // A converter exists only when the rates differ: input converts card to modem rate in chunks of
  // kChunk, output converts modem to card rate in blocks of kBlockFrames.
  if (deviceRate != kModemRate) {
    converter_ = input ? std::make_unique<RateConverter>(deviceRate, kModemRate, kChunk)
                       : std::make_unique<RateConverter>(kModemRate, deviceRate, kBlockFrames);
  }
  block_.assign(2 * kBlockFrames, 0.0f);
  // One buffer serves both directions, so it is sized for the larger of an input chunk (256) and
  // an output block (64).
  mono_.assign(std::max<std::size_t>(kChunk, kBlockFrames), 0.0f);
  if (input) {
    if (converter_) converted_.assign(converter_->max_output(kChunk), 0.0f);
  } else {
    // The FIFO holds exactly one converted block, because refill runs only once it is empty.
    fifo_.assign(converter_ ? converter_->max_output(kBlockFrames) : kBlockFrames, 0.0f);
  }
}

void StreamAdapter::reset() {
  blockFill_ = 0;
  fifoHead_ = fifoCount_ = 0;
  drainZerosLeft_ = 0;
  drainRequested_.store(false, std::memory_order_relaxed);
}

void StreamAdapter::request_drain() {
  // Zeros enough to push every sample out of the converter, in whole blocks.
  const int delay = converter_ ? converter_->delay_input_samples() : 0;
  const int block = static_cast<int>(kBlockFrames);
  // Rounds up to whole blocks: a delay of 100 with blocks of 64 gives (100+63)/64*64 = 128, two
  // zero blocks; a delay of 0 gives 0, ending the drain at the next refill.
  drainZerosLeft_ = (delay + block - 1) / block * block;
  drainRequested_.store(true, std::memory_order_release);
}

void StreamAdapter::take_input(const float* in, unsigned long frames) {
  while (frames > 0) {
    const std::size_t n = std::min<std::size_t>(frames, kChunk);
    for (std::size_t i = 0; i < n; ++i) mono_[i] = in[i * channels_];
    const float* src = mono_.data();
    std::size_t m = n;
    if (converter_) {
      m = converter_->process(mono_.data(), n, converted_.data());
      src = converted_.data();
    }
    for (std::size_t i = 0; i < m; ++i) {
      block_[2 * blockFill_] = src[i];
      block_[2 * blockFill_ + 1] = src[i];
      // blockFill_ survives between calls, so a block left half full by one card buffer is
      // completed by the next.
      if (++blockFill_ == static_cast<int>(kBlockFrames)) {
        callbacks_->input_callback(block_.data(), kBlockFrames);
        blockFill_ = 0;
      }
    }
    in += n * channels_;
    frames -= n;
  }
}

bool StreamAdapter::refill() {
  fifoHead_ = 0;
  fifoCount_ = 0;
  if (drainRequested_.load(std::memory_order_acquire)) {
    // All zero blocks are spent, so the drain is complete.
    if (drainZerosLeft_ <= 0) return false;
    std::fill(block_.begin(), block_.end(), 0.0f);
    drainZerosLeft_ -= static_cast<int>(kBlockFrames);
  } else {
    callbacks_->output_callback(block_.data(), kBlockFrames);
  }
  for (unsigned long i = 0; i < kBlockFrames; ++i) mono_[i] = block_[2 * i];
  if (converter_) {
    fifoCount_ = converter_->process(mono_.data(), kBlockFrames, fifo_.data());
  } else {
    std::copy(mono_.begin(), mono_.begin() + kBlockFrames, fifo_.begin());
    fifoCount_ = kBlockFrames;
  }
  return true;
}

bool StreamAdapter::give_output(float* out, unsigned long frames) {
  unsigned long pos = 0;
  while (pos < frames) {
    // A false refill ends the call with silence for the remaining frames.
    if (fifoCount_ == 0 && !refill()) {
      std::memset(out + pos * channels_, 0, (frames - pos) * channels_ * sizeof(float));
      return false;
    }
    const std::size_t take = std::min<std::size_t>(frames - pos, fifoCount_);
    for (std::size_t i = 0; i < take; ++i) {
      const float s = fifo_[fifoHead_ + i];
      for (int c = 0; c < channels_; ++c) out[(pos + i) * channels_ + c] = s;
    }
    fifoHead_ += take;
    fifoCount_ -= take;
    pos += take;
  }
  return true;
}

}  // namespace quorvel
