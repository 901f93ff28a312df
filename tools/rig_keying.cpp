/*
 * RecordingRig passes every call to an IsolatedHamlibRig and keeps the errors of failed keying and
 * closing in order. connect_rig_option reads --rig, then --ptt, checks the settings and opens the
 * radio. At the first problem it prints one line with the command's prefix and returns null.
 */
#include "tools/rig_keying.h"

#include <iostream>

namespace quorvel {

void RecordingRig::close() {
  // A release that fails while closing is reported like any other.
  const std::string before = rig_.last_error();
  rig_.close();
  if (!rig_.last_error().empty() && rig_.last_error() != before) failures_.push_back(rig_.last_error());
}

bool RecordingRig::set_ptt(bool on) {
  if (rig_.set_ptt(on)) return true;
  failures_.push_back(rig_.last_error());
  return false;
}

std::unique_ptr<RecordingRig> connect_rig_option(const std::string& rigText, const std::string& pttText,
                                                 const char* command) {
  const std::string prefix = std::string("jvkmodem ") + command + ": ";
  HamlibSettings settings;
  std::string error;
  if (!parse_rig_option(rigText, settings, error)) {
    std::cerr << prefix << "--rig: " << error << '\n';
    return nullptr;
  }
  if (!pttText.empty()) {
    // --ptt is accepted only for the Direct route.
    if (settings.route != HamlibRoute::Direct) {
      std::cerr << prefix << "--ptt: a rigctld keys the radio the way it was started to\n";
      return nullptr;
    }
    // "DTR:/dev/ttyUSB1" gives the name DTR and the device /dev/ttyUSB1; without a colon,
    // substr(0, npos) takes the whole text as the name.
    const std::size_t colon = pttText.find(':');
    if (!hamlib_ptt_from_name(pttText.substr(0, colon), settings.ptt)) {
      std::cerr << prefix << "--ptt: \"" << pttText.substr(0, colon) << "\" is not CAT, DTR, RTS or CM108\n";
      return nullptr;
    }
    if (colon != std::string::npos) settings.pttDevice = pttText.substr(colon + 1);
    if (const std::string problem = hamlib_settings_problem(settings); !problem.empty()) {
      std::cerr << prefix << "--ptt: " << problem << '\n';
      return nullptr;
    }
  }
  auto rig = std::make_unique<RecordingRig>();
  if (!rig->open(settings)) {
    std::cerr << prefix << "cannot reach the radio: " << rig->last_error() << '\n';
    return nullptr;
  }
  return rig;
}

}  // namespace quorvel
