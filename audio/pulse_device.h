// PulseAudioDevice: the AudioDevice port on a PulseAudio server, native
// (libpulse), which PipeWire also serves through pipewire-pulse.
//
// The devices are the server's sinks (outputs) and sources (inputs, the
// sinks' monitors among them), listed by their descriptions ("USB Audio CODEC
// Analog Stereo"); a sink and a source of the same description are one device
// with both directions. Each direction is one stream of its own, opened as
// the modem wants it, 32-bit floats in the machine's byte order, one channel,
// 12000 frames per second: the server converts to the card's rate and
// channels. Buffering fits a desktop server: the playback stream keeps
// kTargetMs queued and is asked for more every kRequestMs; the record stream
// is delivered in fragments of kFragmentMs. The callbacks see 64-frame stereo
// blocks as everywhere (stream_adapter.h).
//
// A stream opened on a chosen device stays on it (a radio's codec that
// goes away fails the stream instead of moving the transmitter to the
// loudspeakers); only the desktop default follows the desktop.
//
// Threads: everything runs in libpulse's threaded main loop. The stream
// callbacks run there, with the loop's lock held; they allocate nothing,
// touch no file and never wait. The window thread's calls take the lock and
// wait (briefly, with deadlines) for the server's answers.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "audio/audio_device.h"

namespace quorvel {

class PulseAudioDevice final : public AudioDevice {
 public:
  // PipeWire sizes its cycle after the smallest of these: at 20 ms a busy
  // machine without real-time scheduling missed cycles now and then, each a
  // few milliseconds of silence nobody is told of, enough to garble a
  // character.
  static constexpr int kTargetMs = 250;   // playback: queued at the server (asked for)
  static constexpr int kRequestMs = 50;   // playback: the least asked for at once
  static constexpr int kFragmentMs = 50;  // record: delivered at once
  // A running stream that has not called back for this long is lost.
  static constexpr int kLostAfterMs = 1500;
  // How long a stop waits for the queued output to play out.
  static constexpr int kDrainTimeoutMs = 3000;

  // Error codes of this device: libpulse's error numbers, negated and moved
  // below every other sound library's.
  static constexpr int kErrorBase = -30000;
  static bool is_own_error(int code) { return code <= kErrorBase && code > kErrorBase - 1000; }

  PulseAudioDevice();
  ~PulseAudioDevice() override;  // closes the streams and disconnects
  PulseAudioDevice(const PulseAudioDevice&) = delete;
  PulseAudioDevice& operator=(const PulseAudioDevice&) = delete;

  // Connects to the server (never starts one) and reads its devices; each
  // nested call reads them again. Fails when no server answers.
  int initialize() override;
  int terminate() override;
  int open_stream(Stream stream, int inputDevice, int outputDevice, AudioCallbacks* callbacks) override;
  int start_stream(Stream stream) override;
  int stop_stream(Stream stream) override;
  int close_stream(Stream stream) override;
  int device_count() override;
  std::string device_name(int index) override;
  std::string device_host_api(int index) override;
  DeviceInfo device_info(int index) override;
  std::string error_text(int code) override;
  bool stream_lost(Stream stream) override;
  StreamStats stream_stats(Stream stream) override;

  // The client name the server shows (set before initialize()).
  void set_client_name(std::string name) { clientName_ = std::move(name); }

  struct Direction;  // one stream (defined in the .cpp)
  struct Server;     // the main loop and the connection

 private:
  struct Device {
    std::string description;
    std::string sink;    // the server's names; empty: no such direction
    std::string source;
    bool defaultSink = false, defaultSource = false;
  };
  Direction& dir(Stream s);
  bool read_devices();  // with the loop locked
  void close_locked(Direction& d);

  std::unique_ptr<Server> server_;
  std::unique_ptr<Direction> input_;
  std::unique_ptr<Direction> output_;
  std::vector<Device> devices_;
  int initCount_ = 0;
  std::string clientName_ = "quorvel";
  std::string serverKind_;
};

}  // namespace quorvel
