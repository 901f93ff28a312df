// PortAudioDevice: the AudioDevice port on PortAudio v19.
//
// Each direction is opened, when the sound card allows it, exactly as the
// modem wants it: one duplex stream, two channels of 32-bit floats each way,
// 12000 frames per second, 64 frames per buffer, default latency; the
// station's callback is then called straight from PortAudio. A card that
// refuses this gets, in this order: the same duplex stream with a buffer size
// of PortAudio's choice; a stream of the one direction that matters (input
// for the InputStream, output for the OutputStream) at 12000 Hz, with 64
// frames and then with any buffer size; the same at the card's default rate
// and then at the usual rates, converted to and from 12000 Hz inside this
// layer. In those adapted modes the callbacks still see 12000 Hz in buffers
// of exactly 64 stereo frames; all buffers are allocated at open time.
//
// Stopping the OutputStream plays out what the tone generator already
// produced, also from the converter's buffers.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "audio/audio_device.h"
#include "audio/jack_cycle_clock.h"

namespace quorvel {

class PortAudioDevice final : public AudioDevice {
 public:
  PortAudioDevice();
  ~PortAudioDevice() override;  // closes the streams and ends the library
  PortAudioDevice(const PortAudioDevice&) = delete;
  PortAudioDevice& operator=(const PortAudioDevice&) = delete;

  int initialize() override;
  int terminate() override;
  int open_stream(Stream stream, int inputDevice, int outputDevice, AudioCallbacks* callbacks) override;
  int start_stream(Stream stream) override;
  int stop_stream(Stream stream) override;
  int close_stream(Stream stream) override;
  int device_count() override;
  std::string device_name(int index) override;
  std::string device_host_api(int index) override { return host_api_name(index); }
  DeviceInfo device_info(int index) override;
  std::string error_text(int code) override;
  StreamStats stream_stats(Stream stream) override;

  // Input overflows and output underflows PortAudio reported to the
  // callbacks since this device was made.
  std::uint64_t overflows() const { return overflows_.load(std::memory_order_relaxed); }
  std::uint64_t underflows() const { return underflows_.load(std::memory_order_relaxed); }
  // Frames of server cycles the callbacks missed on a JACK server, which the
  // receiver got as silence and the tone generator skipped, so that the
  // streams stayed in step with the server's clock.
  std::uint64_t bridged_input_frames() const { return bridgedInput_.load(std::memory_order_relaxed); }
  std::uint64_t bridged_output_frames() const { return bridgedOutput_.load(std::memory_order_relaxed); }

  // How a direction was opened, for the tools and the tests.
  struct StreamInfo {
    bool open = false;
    bool duplex = false;
    double deviceRate = 0;           // the card's rate; 12000 when no conversion
    unsigned long deviceFrames = 0;  // frames per PortAudio buffer, 0 = PortAudio's choice
    bool adapted = false;            // re-blocked (and maybe converted) inside this layer
    bool serverClock = false;        // kept on a JACK server's cycle clock
  };
  StreamInfo stream_info(Stream stream) const;
  // The name of the host API a device belongs to ("ALSA", "JACK Audio
  // Connection Kit" ...), empty for a number that is no device.
  std::string host_api_name(int index);
  // Whether the stream of that direction is started (not stopped).
  bool stream_running(Stream stream) const;
  // Whether the stream of that direction was started and then lost: the
  // sound system stopped serving it (a JACK server that died, a device
  // unplugged) without our stopping it, so that it stopped calling back for
  // kLostAfterMs. A lost stream is abandoned, never stopped or closed (the
  // library would wait for a server that is gone); the library is then not
  // ended either. Opening the direction again may try the device anew.
  bool stream_lost(Stream stream) override;
  static constexpr int kLostAfterMs = 1500;

  // Keeps the sound system's start-up chatter (ALSA configuration messages)
  // off standard error while the library starts; for the command-line tool.
  void set_quiet_start(bool quiet) { quietStart_ = quiet; }
  // The client name this program shows to a JACK server (PortAudio's JACK
  // host API), set before initialize(). Empty: PortAudio's default.
  void set_client_name(std::string name) { clientName_ = std::move(name); }

  struct Direction;  // one stream and its adapter (defined in the .cpp)

 private:
  Direction& dir(Stream s);
  const Direction& dir(Stream s) const;
  void forget_streams();  // the library closed them when it ended
  // Opens the direction the first way that works from attempt `first` on.
  int open_from(Direction& d, std::size_t first);
  // Abandons a started stream that no longer calls back; true if it did so.
  bool abandon_if_lost(Direction& d);
  // Leaves a lost stream's handle to the library, unstopped and unclosed.
  void give_up(Direction& d);
  // Keeps a direction opened on a JACK server on the server's cycle clock.
  void prepare_alignment(Direction& d, unsigned long frames);

  std::unique_ptr<Direction> input_;
  std::unique_ptr<Direction> output_;
  int initCount_ = 0;
  bool abandoned_ = false;  // a lost stream was left to the library
  bool quietStart_ = false;
  std::string clientName_;
  std::atomic<std::uint64_t> overflows_{0};
  std::atomic<std::uint64_t> underflows_{0};
  std::atomic<std::uint64_t> bridgedInput_{0};
  std::atomic<std::uint64_t> bridgedOutput_{0};
  // Read by the callbacks of streams on a JACK server; closed when the
  // library ends, after the streams.
  JackCycleClock clock_;
};

}  // namespace quorvel
