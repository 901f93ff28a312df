// StreamAdapter: what stands between a sound card that will not run at the
// modem's terms and the station's callbacks, which always see 12000 frames
// per second in buffers of exactly 64 interleaved stereo frames.
//
// Input: the card's buffers (any size, any rate, one or more channels; the
// first channel is used) are converted to 12000 Hz and cut into 64-frame
// blocks for input_callback (both channels carry the sample).
// Output: 64-frame buffers from output_callback are converted to the card's
// rate and handed out in whatever sizes the card asks for (every channel
// carries the left sample). A drain asked for by stop plays out everything
// the tone generator produced, including what sits in the converter, and
// then reports completion.
//
// Everything is allocated by the constructor; take_input and give_output
// run on the audio thread and allocate nothing, lock nothing.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <vector>

#include "audio/audio_device.h"
#include "audio/rate_converter.h"

namespace quorvel {

class StreamAdapter {
 public:
  static constexpr unsigned long kBlockFrames = 64;
  static constexpr int kModemRate = 12000;

  StreamAdapter(Stream kind, int deviceRate, int deviceChannels, AudioCallbacks* callbacks);

  // Before each start (the stream is stopped): forget a half-filled block and
  // a pending drain. The converter keeps its history, as the signal does.
  void reset();

  // Audio thread, input direction.
  void take_input(const float* in, unsigned long frames);
  // Audio thread, output direction: fills `frames` frames; false when a
  // drain has finished (the rest of the buffer is then silence).
  bool give_output(float* out, unsigned long frames);
  // Window thread: stop asking the tone generator and play out what it made.
  void request_drain();

 private:
  bool refill();

  static constexpr std::size_t kChunk = 256;  // device frames converted at once
  Stream kind_;
  int channels_;
  AudioCallbacks* callbacks_;
  std::unique_ptr<RateConverter> converter_;  // none at 12000 Hz
  std::vector<float> block_;                  // 64 stereo frames at 12000 Hz
  int blockFill_ = 0;
  std::vector<float> mono_;       // one channel before conversion
  std::vector<float> converted_;  // input: converter output
  std::vector<float> fifo_;       // output: samples at the card's rate not yet handed out
  std::size_t fifoHead_ = 0, fifoCount_ = 0;
  int drainZerosLeft_ = 0;
  std::atomic<bool> drainRequested_{false};
};

}  // namespace quorvel
