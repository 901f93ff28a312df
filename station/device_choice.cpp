/*
 * Matches sound devices by reference rather than by number, labels them, and reads and writes the
 * side file. device_ref and save_soundcard_choice produce the references that
 * load_soundcard_choice and find_remembered read back, while find_named handles text an operator
 * types. Each lookup reads device_count and device_info afresh, so its result holds only for the
 * list at that call.
 */
#include "station/device_choice.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>

#include "common/file_write.h"

namespace quorvel {

namespace {

bool offers(const DeviceInfo& d, Stream direction) { return direction == Stream::Input ? d.input : d.output; }

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

// A field of the side file: no tabs or line ends inside.
std::string field(std::string s) {
  // Tabs and line ends become spaces, so each reference stays one line of four tab-separated
  // fields.
  for (char& c : s)
    if (c == '\t' || c == '\n' || c == '\r') c = ' ';
  return s;
}

}  // namespace

DeviceRef device_ref(const DeviceInfo& info) {
  // A device that follows the desktop default is stored with id "default", so it is later found as
  // whichever device follows the default then.
  if (info.followsDefault) return {info.api, "default", info.name};
  return {info.api, info.id, info.name};
}

int find_remembered(AudioDevice& audio, const DeviceRef& ref, Stream direction) {
  const int n = audio.device_count();
  std::vector<DeviceInfo> list;
  for (int i = 0; i < n; ++i) list.push_back(audio.device_info(i));
  // For "default", the first default-following device that offers the direction is taken; when
  // there is none the result is -1.
  if (ref.id == "default") {
    for (int i = 0; i < n; ++i)
      if (list[i].followsDefault && offers(list[i], direction)) return i;
    return -1;
  }
  // The first rule that finds exactly one device decides.
  const auto unique = [&](auto&& same) {
    int found = -1;
    for (int i = 0; i < n; ++i) {
      // Default-following devices and those without the direction are skipped; a second match
      // returns -2, so the next rule is tried.
      if (!offers(list[i], direction) || list[i].followsDefault || !same(list[i])) continue;
      if (found >= 0) return -2;
      found = i;
    }
    return found;
  };
  // Each rule needs a non-empty field, so an empty id or name matches nothing instead of every
  // device with an empty one.
  int i = unique([&](const DeviceInfo& d) { return !ref.id.empty() && d.id == ref.id && d.api == ref.api; });
  if (i >= 0) return i;
  i = unique([&](const DeviceInfo& d) { return !ref.name.empty() && d.name == ref.name && d.api == ref.api; });
  if (i >= 0) return i;
  i = unique([&](const DeviceInfo& d) { return !ref.name.empty() && d.name == ref.name; });
  return i >= 0 ? i : -1;
}

int find_named(AudioDevice& audio, const std::string& text, std::string& error) {
  const int n = audio.device_count();
  if (!text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); })) {
    // More than nine digits counts as out of range, which keeps stol within long; for example "3"
    // with five devices returns 3.
    const long number = text.size() > 9 ? -1 : std::stol(text);
    if (number >= 0 && number < n) return static_cast<int>(number);
    error = "there is no sound device " + text + " (jvkmodem devices lists them)";
    return -1;
  }
  const std::string wanted = lower(text);
  std::vector<int> exact, partial;
  for (int i = 0; i < n; ++i) {
    const DeviceInfo d = audio.device_info(i);
    // An exact match on name or id, in any case, wins over a piece of a name; an empty text
    // matches only a device with an empty name or id.
    if (lower(d.name) == wanted || lower(d.id) == wanted)
      exact.push_back(i);
    else if (!wanted.empty() && lower(d.name).find(wanted) != std::string::npos)
      partial.push_back(i);
  }
  const std::vector<int>& found = exact.empty() ? partial : exact;
  if (found.size() == 1) return found.front();
  if (found.empty()) {
    error = "no sound device is called \"" + text + "\" (jvkmodem devices lists them)";
  } else {
    error = "\"" + text + "\" names several sound devices:";
    for (int i : found) error += " " + std::to_string(i);
  }
  return -1;
}

std::string device_label(const DeviceInfo& info) {
  std::string label = info.name + " (";
  if (!info.api.empty()) label += info.api + "; ";
  label += info.input && info.output ? "input and output" : info.input ? "input" : info.output ? "output" : "no streams";
  if (!info.followsDefault) {
    if (info.defaultInput && info.defaultOutput)
      label += "; desktop default";
    else if (info.defaultInput)
      label += "; desktop default input";
    else if (info.defaultOutput)
      label += "; desktop default output";
  }
  return label + ")";
}

std::optional<RememberedDevices> load_soundcard_choice(const std::filesystem::path& folder) {
  std::ifstream in(folder / kSoundcardFileName);
  if (!in) return std::nullopt;
  RememberedDevices choice;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::vector<std::string> parts;
    std::stringstream fields(line);
    for (std::string part; std::getline(fields, part, '\t');) parts.push_back(part);
    // Lines without exactly four fields are skipped, and a later line for the same direction
    // replaces an earlier one.
    if (parts.size() != 4) continue;
    const DeviceRef ref{parts[1], parts[2], parts[3]};
    if (parts[0] == "input") choice.input = ref;
    if (parts[0] == "output") choice.output = ref;
  }
  return choice;
}

bool save_soundcard_choice(const std::filesystem::path& folder, const RememberedDevices& choice) {
  std::string text;
  const auto line = [&text](const char* direction, const DeviceRef& ref) {
    // An empty reference writes no line, so loading leaves that direction empty.
    if (ref.empty()) return;
    text += std::string(direction) + '\t' + field(ref.api) + '\t' + field(ref.id) + '\t' + field(ref.name) + '\n';
  };
  line("input", choice.input);
  line("output", choice.output);
  return replace_file(folder / kSoundcardFileName, text);
}

}  // namespace quorvel
