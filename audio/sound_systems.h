// SoundSystems: several sound systems behind one AudioDevice, with one device
// list, the sound system picked per device.
//
// On a desktop: the PulseAudio server (or PipeWire through pipewire-pulse),
// natively, for the desktop's sinks and sources, and PortAudio for what the
// server does not offer (JACK, raw ALSA devices). The list is
//   0      the desktop's default input and output, wherever they point: the
//          first sound system that is up and has a default;
//   1 ...  every device of each sound system that is up, in the order the
//          systems were given, less the entries that only route into the
//          first system (the ALSA "pulse" plugin while the server runs).
// A device number is a position in that list; the list is read anew at each
// initialize(), so numbers move when devices come and go (the station keeps
// its choice by name, device_choice.h). Each direction's stream is opened on
// the system its device belongs to; the other direction's device is passed on
// only when it belongs to the same system.
//
// Window thread only, like every AudioDevice call; the streams' callbacks
// run on the threads of the system that runs them.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "audio/audio_device.h"

namespace quorvel {

class SoundSystems final : public AudioDevice {
 public:
  // Errors of this layer; the others are the systems' own.
  static constexpr int kInvalidDevice = -40001;
  static constexpr int kNotOpen = -40002;

  // `systems` in order of preference, not owned.
  explicit SoundSystems(std::vector<AudioDevice*> systems);
  // Takes the systems over.
  explicit SoundSystems(std::vector<std::unique_ptr<AudioDevice>> systems);
  ~SoundSystems() override;
  SoundSystems(const SoundSystems&) = delete;
  SoundSystems& operator=(const SoundSystems&) = delete;

  // Entries of the later systems that `routesIntoFirst` picks are left out
  // of the list while the first system is up (they would only reach it the
  // long way round).
  void set_routes_into_first(std::function<bool(const DeviceInfo&)> routesIntoFirst) {
    routesIntoFirst_ = std::move(routesIntoFirst);
  }

  // Initialises every system (counted per system); succeeds when one did.
  int initialize() override;
  int terminate() override;
  int open_stream(Stream stream, int inputDevice, int outputDevice, AudioCallbacks* callbacks) override;
  int start_stream(Stream stream) override;
  int stop_stream(Stream stream) override;
  int close_stream(Stream stream) override;
  int device_count() override { return static_cast<int>(entries_.size()); }
  std::string device_name(int index) override;
  std::string device_host_api(int index) override;
  DeviceInfo device_info(int index) override;
  std::string error_text(int code) override;
  bool stream_lost(Stream stream) override;
  StreamStats stream_stats(Stream stream) override;

  // The system at that position of the constructor's list (for the tools).
  AudioDevice* system(std::size_t position) const { return systems_[position]; }

 private:
  struct Place {
    int system = -1;  // position in systems_, -1: none
    int local = -1;   // the device's number in that system
  };
  struct Entry {
    DeviceInfo info;
    Place input, output;  // the same place for a device of one system
  };
  void read_lists();
  Place place(int number, Stream direction) const;
  int fail(int system, int code);  // remembers which system said it

  std::vector<std::unique_ptr<AudioDevice>> owned_;
  std::vector<AudioDevice*> systems_;
  std::function<bool(const DeviceInfo&)> routesIntoFirst_;
  std::vector<Entry> entries_;
  // Per nesting level of initialize(): which systems came up in it.
  std::vector<std::vector<bool>> levels_;
  int openOn_[2] = {-1, -1};  // the system each direction's stream is open on
  int lastErrorSystem_ = -1;
};

// The desktop's sound: a PulseAudio (or PipeWire) server natively, then
// PortAudio for JACK and ALSA. `clientName` is what the servers show;
// `quietStart` keeps ALSA's start-up chatter off standard error.
std::unique_ptr<SoundSystems> make_desktop_sound(const std::string& clientName, bool quietStart = false);

}  // namespace quorvel
