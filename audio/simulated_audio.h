// SimulatedAudioDevice: an AudioDevice without sound hardware. It records
// every call in order, keeps which streams are open and running, and is
// driven by its owner: run_input() and run_output() call a stream's callback
// only while that stream runs. A stop is immediate: it waits only for a
// callback already in progress. Failures can be set up per operation. Like a
// real sound library it lists its devices only while initialised.
// For the tests and the simulated band.
#pragma once

#include <array>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "audio/audio_device.h"

namespace quorvel {

class SimulatedAudioDevice final : public AudioDevice {
 public:
  enum class Op { Initialize, Terminate, Open, Start, Stop, Close };

  // Error codes of the simulated library (0 is success).
  static constexpr int kNotInitialized = -1;
  static constexpr int kInvalidDevice = -2;
  static constexpr int kNotOpen = -3;
  static constexpr int kAlreadyRunning = -4;
  static constexpr int kAlreadyStopped = -5;

  explicit SimulatedAudioDevice(std::vector<std::string> deviceNames = {"Simulated sound card"});
  // The devices in full (names, directions, ids), replacing the list: a
  // device that comes or goes between two initialisations.
  void set_devices(std::vector<DeviceInfo> devices);

  // Every call as a short text, in order: "initialize", "terminate",
  // "open Input 0 0", "start Output", "stop Input", "close Input", ...,
  // with " -> <code>" appended when the call failed.
  std::vector<std::string> calls() const;
  void clear_calls();
  // Called (outside every lock of the device) with each call's text as it
  // is recorded; tests use it to interleave the calls with other effects.
  std::function<void(const std::string&)> observer;

  // From now on, the operation (on that stream, or on any) returns `code`,
  // `times` times (negative: until cleared).
  void set_failure(Op op, int code, std::optional<Stream> stream = std::nullopt, int times = -1);
  void clear_failures();

  // From now on the stream is lost (stream_lost), until it is opened again:
  // a device unplugged, a server that ended.
  void lose_stream(Stream stream);
  bool stream_lost(Stream stream) override;

  bool is_open(Stream stream) const;
  bool is_running(Stream stream) const;
  int init_count() const;

  // Calls the stream's callback with `frames` frames when the stream runs.
  // Returns whether it ran. A callback that returns non-zero stops its stream.
  bool run_input(const float* interleaved, unsigned long frames);
  bool run_output(float* interleaved, unsigned long frames);

  int initialize() override;
  int terminate() override;
  int open_stream(Stream stream, int inputDevice, int outputDevice, AudioCallbacks* callbacks) override;
  int start_stream(Stream stream) override;
  int stop_stream(Stream stream) override;
  int close_stream(Stream stream) override;
  int device_count() override;
  std::string device_name(int index) override;
  DeviceInfo device_info(int index) override;
  std::string error_text(int code) override;

 private:
  struct StreamState {
    mutable std::mutex callbackMutex;  // held while the callback runs
    bool open = false;
    bool running = false;
    bool lost = false;
    AudioCallbacks* callbacks = nullptr;
  };
  struct Failure {
    Op op;
    std::optional<Stream> stream;
    int code;
    int times;
  };
  StreamState& state(Stream s) { return streams_[s == Stream::Input ? 0 : 1]; }
  const StreamState& state(Stream s) const { return streams_[s == Stream::Input ? 0 : 1]; }
  int injected(Op op, std::optional<Stream> stream);
  int record(std::string text, int code);

  std::vector<DeviceInfo> devices_;
  std::array<StreamState, 2> streams_;
  mutable std::mutex mutex_;  // calls_, failures_, initCount_
  std::vector<std::string> calls_;
  std::vector<Failure> failures_;
  int initCount_ = 0;
};

}  // namespace quorvel
