// What a station is connected to: its ports. Null ports mean "none" (no
// audio device, no serial line, no Hamlib); a null clock means the system
// clock.
#pragma once

#include <filesystem>

namespace quorvel {

class AudioDevice;
class SerialLine;
class Clock;
class HamlibPort;

struct StationPorts {
  AudioDevice* audio = nullptr;
  SerialLine* serial = nullptr;
  Clock* clock = nullptr;
  std::filesystem::path folder = ".";  // working folder: settings, logs, messages
  HamlibPort* hamlib = nullptr;        // radios keyed through Hamlib
};

}  // namespace quorvel
