/*
 * Merges several AudioDevice back-ends into one device list, headed by a "Desktop default" entry,
 * where each entry maps each direction to a system and a local index. Each initialize() pushes a
 * level recording which systems came up. terminate() pops the latest level and ends those systems
 * in reverse order, so nested calls balance per system. A stream runs on one system per direction,
 * recorded in openOn_, and start, stop, loss and statistics calls go to that system. fail()
 * records which system produced an error so that error_text() can ask that system for its text.
 */
#include "audio/sound_systems.h"

#include "audio/portaudio_device.h"
#include "audio/pulse_device.h"

namespace quorvel {

SoundSystems::SoundSystems(std::vector<AudioDevice*> systems) : systems_(std::move(systems)) {}

SoundSystems::SoundSystems(std::vector<std::unique_ptr<AudioDevice>> systems) : owned_(std::move(systems)) {
  for (auto& s : owned_) systems_.push_back(s.get());
}

SoundSystems::~SoundSystems() {
  // Open streams are closed before the systems are terminated, and every level still held is
  // ended, so the owned systems are left balanced.
  for (Stream s : {Stream::Input, Stream::Output})
    if (openOn_[s == Stream::Input ? 0 : 1] >= 0) close_stream(s);
  while (!levels_.empty()) terminate();
}

int SoundSystems::fail(int system, int code) {
  lastErrorSystem_ = system;
  return code;
}

int SoundSystems::initialize() {
  std::vector<bool> up(systems_.size(), false);
  int firstError = 0, firstErrorSystem = -1;
  bool any = false;
  for (std::size_t i = 0; i < systems_.size(); ++i) {
    const int err = systems_[i]->initialize();
    if (err == 0) {
      // One system's failure does not stop the others; that system is left out of this level and
      // is therefore not terminated later.
      up[i] = any = true;
    } else if (firstErrorSystem < 0) {
      firstError = err;
      firstErrorSystem = static_cast<int>(i);
    }
  }
  // With no system up, the first system's error is returned. An empty system list has no error and
  // reports kInvalidDevice.
  if (!any) return fail(firstErrorSystem, firstError == 0 ? kInvalidDevice : firstError);
  levels_.push_back(std::move(up));
  read_lists();
  return 0;
}

int SoundSystems::terminate() {
  if (levels_.empty()) return fail(-1, kNotOpen);
  const std::vector<bool> up = std::move(levels_.back());
  levels_.pop_back();
  int result = 0;
  // Reverse order undoes the initialisations last to first, and the first error met in that order
  // is the one reported.
  for (std::size_t i = systems_.size(); i-- > 0;) {
    if (!up[i]) continue;
    const int err = systems_[i]->terminate();
    if (err != 0 && result == 0) result = fail(static_cast<int>(i), err);
  }
  // A system ended for good closed its streams.
  for (int& on : openOn_) {
    if (on < 0) continue;
    // A stream whose system is up in no remaining level is forgotten without close_stream(), since
    // that system's own terminate has ended it.
    bool stillUp = false;
    for (const auto& level : levels_) stillUp = stillUp || level[static_cast<std::size_t>(on)];
    if (!stillUp) on = -1;
  }
  if (levels_.empty()) entries_.clear();
  return result;
}

void SoundSystems::read_lists() {
  // A system counts as up if any level still holds it.
  std::vector<bool> up(systems_.size(), false);
  for (const auto& level : levels_)
    for (std::size_t i = 0; i < up.size(); ++i) up[i] = up[i] || level[i];
  std::vector<Entry> entries;
  Entry desktop;
  desktop.info.name = "Desktop default";
  desktop.info.id = "default";
  desktop.info.followsDefault = true;
  for (std::size_t i = 0; i < systems_.size(); ++i) {
    if (!up[i]) continue;
    AudioDevice& system = *systems_[i];
    const int n = system.device_count();
    for (int d = 0; d < n; ++d) {
      DeviceInfo info = system.device_info(d);
      const Place here{static_cast<int>(i), d};
      // The desktop's default: the first system's own default entry, else
      // the devices it calls its defaults.
      if (info.followsDefault || info.defaultInput)
        if (desktop.input.system < 0 && info.input) desktop.input = here;
      // Each direction is set only once, by the first match in system order, so system 0's
      // defaults come before any later system's. Example: a followsDefault device on system 0 with
      // both directions supplies both sides of the desktop entry.
      if (info.followsDefault || info.defaultOutput)
        if (desktop.output.system < 0 && info.output) desktop.output = here;
      // Entries that follow the default are not listed on their own, because the desktop entry
      // stands for them.
      if (info.followsDefault) continue;
      // The filter applies only to later systems and only while system 0 is up; with system 0
      // down, those devices stay listed.
      if (i > 0 && up[0] && routesIntoFirst_ && routesIntoFirst_(info)) continue;
      entries.push_back({std::move(info), here, here});
    }
  }
  desktop.info.input = desktop.input.system >= 0;
  desktop.info.output = desktop.output.system >= 0;
  // The desktop entry takes its API name from its output system, or from its input system when it
  // has no output.
  const Place from = desktop.output.system >= 0 ? desktop.output : desktop.input;
  if (from.system >= 0) desktop.info.api = systems_[static_cast<std::size_t>(from.system)]->device_info(from.local).api;
  // The desktop entry is always number 0, so the real devices are numbered from 1.
  entries.insert(entries.begin(), std::move(desktop));
  entries_ = std::move(entries);
}

SoundSystems::Place SoundSystems::place(int number, Stream direction) const {
  // An unknown number gives an empty Place, whose negative system callers read as none.
  if (number < 0 || number >= static_cast<int>(entries_.size())) return {};
  const Entry& e = entries_[static_cast<std::size_t>(number)];
  return direction == Stream::Input ? e.input : e.output;
}

int SoundSystems::open_stream(Stream stream, int inputDevice, int outputDevice, AudioCallbacks* callbacks) {
  const int slot = stream == Stream::Input ? 0 : 1;
  if (levels_.empty()) return fail(-1, kNotOpen);
  const Place in = place(inputDevice, Stream::Input);
  const Place out = place(outputDevice, Stream::Output);
  const Place primary = stream == Stream::Input ? in : out;
  // A stream left open on another system goes first.
  if (openOn_[slot] >= 0 && openOn_[slot] != primary.system) close_stream(stream);
  // A stream still open on the same system was not closed above; that system's own open_stream()
  // deals with it.
  if (primary.system < 0) return fail(-1, kInvalidDevice);
  AudioDevice& system = *systems_[static_cast<std::size_t>(primary.system)];
  // The other direction's device is passed only when it lies on the same system; otherwise -1
  // tells that system there is none. Example: with input on system 0 and output on system 1, the
  // Input stream opens with (local input, -1).
  const int localIn = in.system == primary.system ? in.local : -1;
  const int localOut = out.system == primary.system ? out.local : -1;
  const int err = system.open_stream(stream, localIn, localOut, callbacks);
  if (err != 0) {
    openOn_[slot] = -1;
    return fail(primary.system, err);
  }
  openOn_[slot] = primary.system;
  return 0;
}

int SoundSystems::start_stream(Stream stream) {
  const int on = openOn_[stream == Stream::Input ? 0 : 1];
  if (on < 0) return fail(-1, kNotOpen);
  const int err = systems_[static_cast<std::size_t>(on)]->start_stream(stream);
  return err == 0 ? 0 : fail(on, err);
}

int SoundSystems::stop_stream(Stream stream) {
  const int on = openOn_[stream == Stream::Input ? 0 : 1];
  if (on < 0) return fail(-1, kNotOpen);
  const int err = systems_[static_cast<std::size_t>(on)]->stop_stream(stream);
  return err == 0 ? 0 : fail(on, err);
}

int SoundSystems::close_stream(Stream stream) {
  int& on = openOn_[stream == Stream::Input ? 0 : 1];
  if (on < 0) return fail(-1, kNotOpen);
  const int system = on;
  // The slot is emptied before the call, so even a failing close leaves nothing recorded as open.
  on = -1;
  const int err = systems_[static_cast<std::size_t>(system)]->close_stream(stream);
  return err == 0 ? 0 : fail(system, err);
}

std::string SoundSystems::device_name(int index) {
  if (index < 0 || index >= device_count()) return {};
  return entries_[static_cast<std::size_t>(index)].info.name;
}

std::string SoundSystems::device_host_api(int index) {
  if (index < 0 || index >= device_count()) return {};
  return entries_[static_cast<std::size_t>(index)].info.api;
}

DeviceInfo SoundSystems::device_info(int index) {
  if (index < 0 || index >= device_count()) return {};
  return entries_[static_cast<std::size_t>(index)].info;
}

std::string SoundSystems::error_text(int code) {
  if (code == kInvalidDevice) return "Invalid device";
  if (code == kNotOpen) return "The stream is not open";
  // Any other code belongs to the system that failed last, and its own error_text() reads it.
  if (lastErrorSystem_ >= 0) return systems_[static_cast<std::size_t>(lastErrorSystem_)]->error_text(code);
  return "Unknown error " + std::to_string(code);
}

bool SoundSystems::stream_lost(Stream stream) {
  const int on = openOn_[stream == Stream::Input ? 0 : 1];
  return on >= 0 && systems_[static_cast<std::size_t>(on)]->stream_lost(stream);
}

StreamStats SoundSystems::stream_stats(Stream stream) {
  const int on = openOn_[stream == Stream::Input ? 0 : 1];
  if (on < 0) return {};
  return systems_[static_cast<std::size_t>(on)]->stream_stats(stream);
}

std::unique_ptr<SoundSystems> make_desktop_sound(const std::string& clientName, bool quietStart) {
  auto pulse = std::make_unique<PulseAudioDevice>();
  pulse->set_client_name(clientName);
  auto portaudio = std::make_unique<PortAudioDevice>();
  portaudio->set_client_name(clientName);
  // The order matters: the server device becomes system 0, so it supplies the desktop default
  // first and is the system whose being up the route filter depends on.
  portaudio->set_quiet_start(quietStart);
  std::vector<std::unique_ptr<AudioDevice>> systems;
  systems.push_back(std::move(pulse));
  systems.push_back(std::move(portaudio));
  auto sound = std::make_unique<SoundSystems>(std::move(systems));
  // ALSA's plugins into the sound server: the same sinks, the long way round
  // (their extra buffering is what made them drop out).
  sound->set_routes_into_first([](const DeviceInfo& d) {
    // Matches ALSA devices by these names, and read_lists() leaves them out of the list while
    // system 0 is up.
    return d.api == "ALSA" && (d.name == "pulse" || d.name == "pipewire" || d.name == "default");
  });
  return sound;
}

}  // namespace quorvel
