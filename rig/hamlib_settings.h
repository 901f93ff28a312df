// The Hamlib choices of the "PTT/CAT settings" dialog: which radio Hamlib
// drives and how, either directly (model, device, speed, how PTT is keyed)
// or through a rigctld that other programs may share (host and port).
//
// They live in a file of their own beside the SetupFile,
// "QUORVEv022_hamlib.txt", one "key=value" per line, lines ending in CR LF
// (LF alone is accepted). Lines starting with '#' and unknown keys are
// skipped; a missing key keeps its default. A damaged file (a line that is
// not key=value, a value that does not fit its key, a key given twice, an
// unreadable or oversized file) gives the defaults for everything and one
// note line; it is left as it is until the operator applies new choices.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace quorvel {

enum class HamlibRoute { Direct, Rigctld };
// How Hamlib keys the radio on the direct route: a CAT command, the DTR or
// RTS line of a serial port, or a GPIO pin of a CM108 sound interface.
enum class HamlibPtt { Cat, Dtr, Rts, Cm108 };

struct HamlibSettings {
  HamlibRoute route = HamlibRoute::Direct;
  int model = 1;       // Hamlib's model number ("jvkmodem rigs"); 1 is its dummy radio
  std::string device;  // the radio's port, "/dev/ttyUSB0"; empty: the model's own default
  int speed = 0;       // serial speed in baud; 0: the model's own default
  HamlibPtt ptt = HamlibPtt::Cat;
  std::string pttDevice;           // DTR/RTS on another port, or the CM108's /dev/hidrawN; empty: `device`
  std::string host = "127.0.0.1";  // rigctld
  int port = 4532;
  bool operator==(const HamlibSettings&) const = default;
};

inline constexpr const char* kHamlibFileName = "QUORVEv022_hamlib.txt";
inline constexpr std::size_t kHamlibTextMax = 255;  // device, pttDevice, host
inline constexpr int kHamlibSpeedMax = 4000000;

std::filesystem::path hamlib_file_path(const std::filesystem::path& folder);

// "CAT", "DTR", "RTS", "CM108"; and back (exact, upper or lower case).
const char* hamlib_ptt_name(HamlibPtt ptt);
bool hamlib_ptt_from_name(std::string_view name, HamlibPtt& ptt);

// Empty when the settings can be handed to Hamlib; otherwise one line naming
// the value that cannot ("model 0 is not a Hamlib model number", ...).
std::string hamlib_settings_problem(const HamlibSettings& settings);

// One line saying what the settings reach: "Hamlib model 1001 on
// /dev/ttyUSB0 at 4800 baud, PTT by CAT" or "rigctld at 127.0.0.1:4532".
std::string describe_hamlib(const HamlibSettings& settings);

// The file's content for `settings`, and back. parse returns false (with
// `settings` at the defaults and `note` one line naming the first fault)
// when the content is damaged; `note` is empty otherwise.
std::string format_hamlib_text(const HamlibSettings& settings);
bool parse_hamlib_text(std::string_view content, HamlibSettings& settings, std::string& note);

// Reads the file in `folder`. A missing file gives the defaults and no note;
// a damaged one the defaults and a note line naming the file.
HamlibSettings load_hamlib_settings(const std::filesystem::path& folder, std::string& note);
// Writes the file through a temporary file in the same folder that replaces
// the old one only when complete. False when it could not be written (the
// old file is then untouched).
bool save_hamlib_settings(const std::filesystem::path& folder, const HamlibSettings& settings);

// The command-line choice of a radio: "hamlib:MODEL[:DEVICE[:SPEED]]" or
// "rigctld:HOST[:PORT]" (port 4532 when absent; a host with colons, an IPv6
// address, in brackets). A DEVICE may itself contain colons; a last part of
// digits only is the speed. False with `error` one line when the text does
// not say a usable radio.
bool parse_rig_option(std::string_view text, HamlibSettings& settings, std::string& error);

}  // namespace quorvel
