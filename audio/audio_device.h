// The AudioDevice port: the two audio streams of a station. Real: PortAudio,
// a PulseAudio (or PipeWire) server, and both in one list (SoundSystems).
// Tests and the simulated band: devices that call the callbacks themselves.
#pragma once

#include <cstdint>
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

// One device as the operator chooses it.
struct DeviceInfo {
  std::string name;  // what the operator reads: "USB Audio CODEC Analog Stereo"
  std::string api;   // the sound system: "PulseAudio", "PipeWire", "ALSA", "JACK Audio Connection Kit"
  // The sound system's own name of it, which stays when devices are
  // renumbered ("alsa_output.usb-..."); for an entry that follows the
  // desktop's default, "default".
  std::string id;
  bool input = true, output = true;  // the directions it offers
  bool followsDefault = false;       // the desktop's default, wherever it points
  bool defaultInput = false;         // the desktop's default input now
  bool defaultOutput = false;        // and output
};

// How one direction runs, for `--stats` and the tests.
struct StreamStats {
  bool open = false;
  std::string backend;               // "PulseAudio", "PortAudio (JACK Audio Connection Kit)" ...
  std::string device;                // the device it runs on, as the sound system names it
  double deviceRate = 0;             // frames per second at the sound system; 12000 when no conversion here
  std::string buffering;             // the buffer sizes in use, in words
  bool serverClock = false;          // kept on the server's cycle clock (cycle_alignment.h)
  std::uint64_t frames = 0;          // frames through the callbacks since opening
  std::uint64_t underflows = 0;      // output ran dry (the server's or the library's count)
  std::uint64_t overflows = 0;       // input or output overran
  std::uint64_t bridgedFrames = 0;   // missed server cycles bridged (cycle clock)
  bool overflowsCounted = true;      // false: the sound system does not report them for this direction
};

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
  // Everything the device list shows about a device.
  virtual DeviceInfo device_info(int index) {
    DeviceInfo info;
    info.name = device_name(index);
    info.api = device_host_api(index);
    info.id = info.api.empty() ? info.name : info.api + ":" + info.name;
    return info;
  }
  virtual std::string error_text(int code) = 0;
  // Whether the stream of that direction was started and then stopped being
  // served (a server that died, a device unplugged, an input that delivers
  // nothing), without our stopping it.
  virtual bool stream_lost(Stream /*stream*/) { return false; }
  virtual StreamStats stream_stats(Stream /*stream*/) { return {}; }
};

}  // namespace quorvel
