// The AudioDevice port: the two audio streams of a station. Real: PortAudio.
// Tests and the simulated band: devices that call the callbacks themselves.
#pragma once

#include <string>

namespace quorvel {

// The two stream callbacks. Buffers are interleaved stereo 32-bit floats at
// 12000 frames per second. They run on an audio thread: they allocate
// nothing, take no lock per sample and never wait for the window thread.
class AudioCallbacks {
 public:
  virtual ~AudioCallbacks() = default;
  // The InputStream's callback (the receiver). Returns 0 to keep running.
  virtual int input_callback(const float* input, unsigned long frames) = 0;
  // The OutputStream's callback (the tone generator). Returns 0.
  virtual int output_callback(float* output, unsigned long frames) = 0;
};

enum class Stream { Input, Output };

class AudioDevice {
 public:
  virtual ~AudioDevice() = default;
  // Initialise and terminate the audio library (counted: nested calls need
  // as many terminations). 0 on success, else an error code.
  virtual int initialize() = 0;
  virtual int terminate() = 0;
  // Open the stream of one direction: duplex, two channels of float32 each
  // way, 12000 Hz and 64 frames per buffer as the callbacks see them. The
  // InputStream calls input_callback, the OutputStream output_callback. A
  // stream left from an earlier opening of that direction is closed first.
  virtual int open_stream(Stream stream, int inputDevice, int outputDevice, AudioCallbacks* callbacks) = 0;
  virtual int start_stream(Stream stream) = 0;
  // Stops the stream; for the OutputStream it returns only when the queued
  // output has played.
  virtual int stop_stream(Stream stream) = 0;
  virtual int close_stream(Stream stream) = 0;
  virtual int device_count() = 0;
  virtual std::string device_name(int index) = 0;
  // The name of the sound system a device belongs to ("ALSA", "PulseAudio",
  // "JACK Audio Connection Kit" ...), so that devices of the same name can be
  // told apart; empty when the library has no such notion or for a number
  // that is no device.
  virtual std::string device_host_api(int /*index*/) { return {}; }
  virtual std::string error_text(int code) = 0;
};

}  // namespace quorvel
