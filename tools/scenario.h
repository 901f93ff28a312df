// A scenario for the simulated band: stations, channel and the operator's
// actions on a timeline, read from JSON.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "modem/speed.h"

namespace quorvel {

struct ScenarioChannel {
  std::optional<double> snrDb;  // none: a noiseless band
  std::string fading = "none";  // none, good, moderate, poor
  double offsetHz = 0.0;
  unsigned long long seed = 1;
};

struct ScenarioStation {
  std::string name;
  std::string callsign;  // UTF-8 as given
  bool callmode = false;
  bool active = true;  // with callmode: Active (true) or Sleep
  int squelch = 425;
  std::string receiver = "standard";  // standard or deep
  std::optional<std::string> qtc, qth;
};

struct ScenarioStep {
  double at = 0.0;  // seconds of virtual time
  std::string station;
  enum class Kind { Type, Key, Command, Squelch, SelectHeard } kind = Kind::Type;
  std::string text;  // Type: the text; Key: "Enter" or "Esc"; SelectHeard: the callsign
  int number = 0;    // Command: the id; Squelch: the level
};

struct Scenario {
  std::string startTime = "2026-01-01T12:00:00";
  int year = 2026, month = 1, day = 1, hour = 12, minute = 0, second = 0;
  double duration = 60.0;
  Speed speed;
  ScenarioChannel channel;
  std::vector<ScenarioStation> stations;
  std::vector<ScenarioStep> steps;  // sorted by time, stable
};

// Parses a scenario. On error returns false and sets `error` to a message
// naming the offending field (for example "steps[2].command: not a command
// id the window dispatches").
bool parse_scenario(const std::string& json, Scenario& out, std::string& error);

// Whether the window dispatches this command id in a scenario.
bool scenario_command_allowed(int id);

}  // namespace quorvel
