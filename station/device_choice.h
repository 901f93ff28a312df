// The sound devices as the operator knows them: by name, not by number.
//
// A sound system numbers its devices in the order it finds them, and the
// order moves whenever a device or (under JACK) another client comes or
// goes. The SetupFile keeps the numbers, as stored files expect; beside it a
// small side file, SOUNDCARD.TXT, keeps the chosen devices by the sound
// system's own name and by the name the operator read, and the station finds
// them again in the list of the day:
//
//   input<TAB>api<TAB>id<TAB>name
//   output<TAB>api<TAB>id<TAB>name
//
// Pure functions over the AudioDevice port, and the side file's reading and
// writing; no state.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "audio/audio_device.h"

namespace quorvel {

// One remembered device.
struct DeviceRef {
  std::string api;   // the sound system ("PulseAudio", "ALSA" ...)
  std::string id;    // its own name of the device ("default": the desktop default)
  std::string name;  // what the operator read
  bool empty() const { return id.empty() && name.empty(); }
  bool operator==(const DeviceRef&) const = default;
};

struct RememberedDevices {
  DeviceRef input, output;
};

inline constexpr const char* kSoundcardFileName = "SOUNDCARD.TXT";

// The device's reference, as remembered.
DeviceRef device_ref(const DeviceInfo& info);
// The number of the device `ref` names in the list as it is now, for that
// direction: the same id of the same sound system, else the same name of the
// same sound system, else one device of that name anywhere (the desktop
// moved from PulseAudio to PipeWire). -1 when none is found.
int find_remembered(AudioDevice& audio, const DeviceRef& ref, Stream direction);
// The device an operator names on a command line: a number, a device's
// name or the sound system's name of it (exactly, any case), or a piece of
// exactly one device's name. -1 with `error` set when there is none or more
// than one.
int find_named(AudioDevice& audio, const std::string& text, std::string& error);
// "USB Audio CODEC Analog Stereo (PipeWire; input and output; desktop default output)".
std::string device_label(const DeviceInfo& info);

// The side file in `folder`: nullopt when missing or unreadable (a line it
// does not understand is left out).
std::optional<RememberedDevices> load_soundcard_choice(const std::filesystem::path& folder);
bool save_soundcard_choice(const std::filesystem::path& folder, const RememberedDevices& choice);

}  // namespace quorvel
