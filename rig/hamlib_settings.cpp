/*
 * Reads, checks, writes and describes the Hamlib settings, from the settings file in a folder and
 * from a command-line radio option. Loading runs load_hamlib_settings, then parse_hamlib_text,
 * then read_key_value_lines with set_key for each key, where each value is checked against its own
 * rule only. hamlib_settings_problem checks a whole settings value for the route it uses;
 * parse_rig_option and HamlibRig::open depend on it. format_hamlib_text writes every key,
 * replacing out-of-range values with defaults. Any failure while loading gives the default
 * settings plus a note saying why.
 */
#include "rig/hamlib_settings.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <set>

#include "common/file_write.h"
#include "common/key_value_lines.h"

namespace quorvel {

namespace {

// A file larger than this is not a settings file.
constexpr std::size_t kFileMax = 16 * 1024;

// A whole decimal number of digits only, within 0..max; false otherwise.
bool parse_count(std::string_view text, long max, long& value) {
  // Digits only, at most ten: signs, spaces and an empty text are refused, and leading zeros are
  // accepted, so "0080" reads as 80.
  if (text.empty() || text.size() > 10) return false;
  long v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  if (v > max) return false;
  value = v;
  return true;
}

// Printable single-byte text, no control characters, within the capacity.
bool plain_text(std::string_view text) {
  // Only control bytes (below 0x20, and 0x7F) are refused; bytes from 0x80 up pass, and an empty
  // text is accepted, unlike host_text.
  if (text.size() > kHamlibTextMax) return false;
  for (unsigned char c : text)
    if (c < 0x20 || c == 0x7F) return false;
  return true;
}

// A host name or address as rigctld is reached: letters, digits and . - _ :
bool host_text(std::string_view text) {
  // Colons let IPv6 addresses pass; brackets do not, since the host is stored bare and
  // describe_hamlib and HamlibRig::open add them around any host with a colon.
  if (text.empty() || text.size() > kHamlibTextMax) return false;
  for (char c : text) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                    c == '-' || c == '_' || c == ':';
    if (!ok) return false;
  }
  return true;
}

std::string shown_value(std::string_view text) { return shown_setting_value(text, false); }

// Sets one key from the file. Returns why the value does not fit its key,
// or nothing when it does.
std::string set_key(HamlibSettings& s, std::string_view key, std::string_view value) {
  long n = 0;
  if (key == "route") {
    if (value == "direct")
      s.route = HamlibRoute::Direct;
    else if (value == "rigctld")
      s.route = HamlibRoute::Rigctld;
    else
      return "route " + shown_value(value) + " is neither direct nor rigctld";
  } else if (key == "model") {
    // Model and port must be at least 1, while speed may be 0; cross checks between keys are left
    // to hamlib_settings_problem.
    if (!parse_count(value, 999999999, n) || n == 0) return "model " + shown_value(value) + " is not a model number";
    s.model = static_cast<int>(n);
  } else if (key == "device" || key == "ptt_device") {
    // device and ptt_device share one check and the conditional picks the field to write; an empty
    // value is allowed.
    if (!plain_text(value)) return std::string(key) + " is not a plain text line";
    (key == "device" ? s.device : s.pttDevice) = std::string(value);
  } else if (key == "speed") {
    if (!parse_count(value, kHamlibSpeedMax, n)) return "speed " + shown_value(value) + " is not a baud rate";
    s.speed = static_cast<int>(n);
  } else if (key == "ptt") {
    // Names match without regard to case, and s.ptt is written only on a match.
    if (!hamlib_ptt_from_name(value, s.ptt)) return "ptt " + shown_value(value) + " is not CAT, DTR, RTS or CM108";
  } else if (key == "host") {
    if (!host_text(value)) return "host " + shown_value(value) + " is not a host name or address";
    s.host = std::string(value);
  } else if (key == "port") {
    if (!parse_count(value, 65535, n) || n == 0) return "port " + shown_value(value) + " is not a TCP port";
    s.port = static_cast<int>(n);
  }
  // Other keys belong to a later version of the file: skipped.
  return {};
}

// Lets parse_rig_option tell a trailing speed from the rest of a device path.
bool all_digits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

}  // namespace

std::filesystem::path hamlib_file_path(const std::filesystem::path& folder) { return folder / kHamlibFileName; }

// These names serve both as the file's ptt values and in describe_hamlib; a value outside the enum
// reads as CAT.
const char* hamlib_ptt_name(HamlibPtt ptt) {
  switch (ptt) {
    case HamlibPtt::Cat: return "CAT";
    case HamlibPtt::Dtr: return "DTR";
    case HamlibPtt::Rts: return "RTS";
    case HamlibPtt::Cm108: return "CM108";
  }
  return "CAT";
}

bool hamlib_ptt_from_name(std::string_view name, HamlibPtt& ptt) {
  // Only ASCII letters are upper-cased, so "dtr" and "Dtr" both give Dtr; on no match ptt is left
  // unchanged.
  std::string upper(name);
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  for (HamlibPtt p : {HamlibPtt::Cat, HamlibPtt::Dtr, HamlibPtt::Rts, HamlibPtt::Cm108}) {
    if (upper == hamlib_ptt_name(p)) {
      ptt = p;
      return true;
    }
  }
  return false;
}

std::string hamlib_settings_problem(const HamlibSettings& s) {
  // Only the fields of the route in use are checked: a rigctld setup passes with any model, and a
  // direct setup ignores host and port.
  if (s.route == HamlibRoute::Rigctld) {
    if (!host_text(s.host)) return "rigctld host " + shown_value(s.host) + " is not a host name or address";
    if (s.port < 1 || s.port > 65535) return "rigctld port " + std::to_string(s.port) + " is not a TCP port";
    return {};
  }
  if (s.model < 1) return "model " + std::to_string(s.model) + " is not a Hamlib model number";
  if (s.speed < 0 || s.speed > kHamlibSpeedMax) return "speed " + std::to_string(s.speed) + " is not a baud rate";
  if (!plain_text(s.device)) return "the device name is not a plain text line";
  if (!plain_text(s.pttDevice)) return "the PTT device name is not a plain text line";
  return {};
}

std::string describe_hamlib(const HamlibSettings& s) {
  if (s.route == HamlibRoute::Rigctld) {
    const bool v6 = s.host.find(':') != std::string::npos;
    return "rigctld at " + (v6 ? "[" + s.host + "]" : s.host) + ":" + std::to_string(s.port);
  }
  // E.g. model 1234 on /dev/ttyUSB0 at 9600 baud with PTT by RTS on /dev/ttyUSB1 reads "Hamlib
  // model 1234 on /dev/ttyUSB0 at 9600 baud, PTT by RTS on /dev/ttyUSB1".
  std::string d = "Hamlib model " + std::to_string(s.model);
  if (!s.device.empty()) d += " on " + s.device;
  if (s.speed > 0) d += " at " + std::to_string(s.speed) + " baud";
  d += std::string(", PTT by ") + hamlib_ptt_name(s.ptt);
  if (s.ptt != HamlibPtt::Cat && !s.pttDevice.empty()) d += " on " + s.pttDevice;
  return d;
}

std::string format_hamlib_text(const HamlibSettings& s) {
  auto text = [](const std::string& t) {
    // Control bytes are dropped and the text cut to kHamlibTextMax, so the written device names
    // pass plain_text when read back.
    std::string out;
    for (unsigned char c : t)
      if (c >= 0x20 && c != 0x7F) out += static_cast<char>(c);
    if (out.size() > kHamlibTextMax) out.resize(kHamlibTextMax);
    return out;
  };
  std::string out = "# QUORVEL: the radio keyed through Hamlib (rig list entry \"Hamlib\")\r\n";
  out += std::string("route=") + (s.route == HamlibRoute::Rigctld ? "rigctld" : "direct") + "\r\n";
  out += "model=" + std::to_string(s.model > 0 ? s.model : 1) + "\r\n";
  out += "device=" + text(s.device) + "\r\n";
  out += "speed=" + std::to_string(s.speed >= 0 && s.speed <= kHamlibSpeedMax ? s.speed : 0) + "\r\n";
  out += std::string("ptt=") + hamlib_ptt_name(s.ptt) + "\r\n";
  out += "ptt_device=" + text(s.pttDevice) + "\r\n";
  out += "host=" + (host_text(s.host) ? s.host : std::string("127.0.0.1")) + "\r\n";
  out += "port=" + std::to_string(s.port >= 1 && s.port <= 65535 ? s.port : 4532) + "\r\n";
  return out;
}

bool parse_hamlib_text(std::string_view content, HamlibSettings& settings, std::string& note) {
  note.clear();
  // Parsing goes into a fresh default value, so keys absent from the text keep their defaults, and
  // settings is written only once the whole text passed; on a refusal settings is reset to
  // defaults and note holds the reason.
  HamlibSettings s;
  const std::string why = read_key_value_lines(
      content, [&s](std::string_view key, std::string_view value) { return set_key(s, key, value); }, shown_value);
  if (!why.empty()) {
    settings = HamlibSettings{};
    note = why;
    return false;
  }
  settings = s;
  return true;
}

HamlibSettings load_hamlib_settings(const std::filesystem::path& folder, std::string& note) {
  note.clear();
  const std::filesystem::path path = hamlib_file_path(folder);
  std::error_code ec;
  // A missing file, or one whose existence cannot be checked, is not damage: defaults with an
  // empty note.
  if (!std::filesystem::exists(path, ec)) return HamlibSettings{};
  const std::string damaged = std::string(kHamlibFileName) + " is damaged (";
  const std::string reset = "); the Hamlib settings start from their defaults";
  if (!std::filesystem::is_regular_file(path, ec)) {
    note = damaged + "not a file" + reset;
    return HamlibSettings{};
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    note = damaged + "cannot be read" + reset;
    return HamlibSettings{};
  }
  std::string content;
  char buf[4096];
  // Reads 4096-byte chunks, taking the last partial chunk through gcount, and stops once the text
  // exceeds kFileMax, so a huge file is not read whole.
  while (in.read(buf, sizeof buf) || in.gcount() > 0) {
    content.append(buf, static_cast<std::size_t>(in.gcount()));
    if (content.size() > kFileMax) {
      note = damaged + "larger than " + std::to_string(kFileMax) + " bytes" + reset;
      return HamlibSettings{};
    }
  }
  HamlibSettings s;
  std::string why;
  // On a parse failure s already holds defaults, so the result is defaults plus the damaged-file
  // note.
  if (!parse_hamlib_text(content, s, why)) note = damaged + why + reset;
  return s;
}

bool save_hamlib_settings(const std::filesystem::path& folder, const HamlibSettings& settings) {
  return replace_file(hamlib_file_path(folder), format_hamlib_text(settings));
}

bool parse_rig_option(std::string_view text, HamlibSettings& settings, std::string& error) {
  const std::string usage = " (use hamlib:MODEL[:DEVICE[:SPEED]] or rigctld:HOST:PORT)";
  HamlibSettings s;
  long n = 0;
  // After hamlib: the model runs to the first colon; if the remainder's last colon is followed by
  // digits only, those are the speed. E.g. hamlib:1234:/dev/ttyUSB0:9600 gives model 1234, device
  // /dev/ttyUSB0 and speed 9600, while hamlib:1234:COM3 keeps COM3 whole as the device.
  if (text.rfind("hamlib:", 0) == 0) {
    std::string_view rest = text.substr(7);
    const std::size_t colon = rest.find(':');
    const std::string_view model = rest.substr(0, colon);
    if (!parse_count(model, 999999999, n) || n == 0) {
      error = shown_value(model) + " is not a Hamlib model number (jvkmodem rigs lists them)";
      return false;
    }
    s.route = HamlibRoute::Direct;
    s.model = static_cast<int>(n);
    if (colon != std::string_view::npos) {
      std::string_view device = rest.substr(colon + 1);
      const std::size_t last = device.rfind(':');
      if (last != std::string_view::npos && all_digits(device.substr(last + 1))) {
        // All-digit text above kHamlibSpeedMax, or longer than ten digits, is an error rather than
        // part of the device name.
        if (!parse_count(device.substr(last + 1), kHamlibSpeedMax, n)) {
          error = "speed " + std::string(device.substr(last + 1)) + " is not a baud rate";
          return false;
        }
        s.speed = static_cast<int>(n);
        device = device.substr(0, last);
      }
      s.device = std::string(device);
    }
  } else if (text.rfind("rigctld:", 0) == 0) {
    std::string_view rest = text.substr(8);
    std::string_view host = rest, port;
    // A bracketed host runs to ], so [::1]:4532 gives host ::1 and port 4532; otherwise the text
    // after the last colon is the port, and without any colon the whole text is the host and the
    // port keeps its default.
    if (!rest.empty() && rest.front() == '[') {
      const std::size_t close = rest.find(']');
      if (close == std::string_view::npos) {
        error = shown_value(rest) + " has no closing ]";
        return false;
      }
      host = rest.substr(1, close - 1);
      const std::string_view after = rest.substr(close + 1);
      if (!after.empty() && after.front() != ':') {
        error = shown_value(rest) + " is not [HOST]:PORT";
        return false;
      }
      // A bare [HOST] with nothing after it leaves the port empty, so the default port stays.
      port = after.empty() ? after : after.substr(1);
    } else if (const std::size_t last = rest.rfind(':'); last != std::string_view::npos) {
      host = rest.substr(0, last);
      port = rest.substr(last + 1);
    }
    s.route = HamlibRoute::Rigctld;
    s.host = std::string(host);
    if (!port.empty()) {
      if (!parse_count(port, 65535, n) || n == 0) {
        error = shown_value(port) + " is not a TCP port";
        return false;
      }
      s.port = static_cast<int>(n);
    }
  } else {
    error = "unknown radio " + shown_value(text) + usage;
    return false;
  }
  // Both forms end with the whole-settings check, e.g. rigctld::4532 is refused here because its
  // host is empty; settings is written only when everything passed.
  if (const std::string problem = hamlib_settings_problem(s); !problem.empty()) {
    error = problem;
    return false;
  }
  settings = s;
  return true;
}

}  // namespace quorvel
