// What a station is connected to: its ports. Null ports mean "none" (no
// audio device, no serial line, no Hamlib, no logger messages); a null clock
// means the system clock.
#pragma once

#include <filesystem>

namespace quorvel {

class AudioDevice;
class SerialLine;
class Clock;
class HamlibPort;
class LoggerLink;

struct StationPorts {
  AudioDevice* audio = nullptr;
  SerialLine* serial = nullptr;
  Clock* clock = nullptr;
  std::filesystem::path folder = ".";  // working folder: settings, logs, messages
  HamlibPort* hamlib = nullptr;        // radios keyed through Hamlib
  // Loggers on the network; null: no messages (the simulated band, tests).
  // The station configures it from the logging settings at start and closes
  // it at shutdown.
  LoggerLink* logger = nullptr;
};

}  // namespace quorvel
