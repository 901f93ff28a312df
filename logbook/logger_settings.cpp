/*
 * Reads, checks and writes the logging settings file as key=value text. set_key checks one value
 * against its key with the same helpers (host_text, id_text, parse_port, parse_frequency) that
 * logger_settings_problem and format_logger_text use, so all three agree on what is valid.
 * parse_logger_text passes each line to set_key through read_key_value_lines and falls back to all
 * defaults on the first fault. load_logger_settings adds the file checks around that, and
 * save_logger_settings writes the formatted text whole.
 */
#include "logbook/logger_settings.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <set>

#include "logbook/adif.h"
#include "common/file_write.h"
#include "common/key_value_lines.h"

namespace quorvel {

namespace {

// Larger content is refused after it is read, before any parsing.
constexpr std::size_t kFileMax = 16 * 1024;

// Only letters, digits and . - _ : are allowed, in 1 to 255 bytes; the colon lets a bare IPv6
// address such as ::1 through, which parse_host_port passes from inside brackets.
bool host_text(std::string_view text) {
  if (text.empty() || text.size() > kLoggerHostMax) return false;
  for (char c : text) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                    c == '-' || c == '_' || c == ':';
    if (!ok) return false;
  }
  return true;
}

// Printable text without control characters (UTF-8 letters allowed).
bool id_text(std::string_view text) {
  if (text.empty() || text.size() > kLoggerIdMax) return false;
  for (unsigned char c : text)
    if (c < 0x20 || c == 0x7F) return false;
  return true;
}

bool parse_port(std::string_view text, int& port) {
  // At most five digits keeps v below 100000, so the loop cannot overflow int before the range
  // check. Leading zeros pass ("02237" gives 2237), while "0" and "65536" fail.
  if (text.empty() || text.size() > 5) return false;
  int v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  if (v < 1 || v > 65535) return false;
  port = v;
  return true;
}

bool parse_frequency(std::string_view text, double& mhz) {
  double v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  // from_chars must consume the whole text, so "7.074 " or "7,074" fail; the value must also fall
  // in a band that adif_band names.
  if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(v) || adif_band(v).empty())
    return false;
  mhz = v;
  return true;
}

std::string shown_value(std::string_view text) { return shown_setting_value(text, true); }

// Returns empty when the value was taken or the key is unknown, and one error line otherwise; a
// refused value leaves its field as it was.
std::string set_key(LoggerSettings& s, std::string_view key, std::string_view value) {
  if (key == "adif_mode") {
    if (!is_adif_mode_name(value)) return "adif_mode " + shown_value(value) + " is not an ADIF mode name";
    s.adifMode = std::string(value);
  } else if (key == "adif_submode") {
    if (!value.empty() && !is_adif_mode_name(value))
      return "adif_submode " + shown_value(value) + " is not an ADIF submode name";
    s.adifSubmode = std::string(value);
  } else if (key == "udp") {
    if (value != "on" && value != "off") return "udp " + shown_value(value) + " is neither on nor off";
    s.udpOn = value == "on";
  } else if (key == "udp_host") {
    if (!host_text(value)) return "udp_host " + shown_value(value) + " is not a host name or address";
    s.udpHost = std::string(value);
  } else if (key == "udp_port") {
    if (!parse_port(value, s.udpPort)) return "udp_port " + shown_value(value) + " is not a UDP port";
  } else if (key == "udp_id") {
    if (!id_text(value)) return "udp_id " + shown_value(value) + " is not a plain text of 1 to 64 bytes";
    s.udpId = std::string(value);
  } else if (key == "last_frequency_mhz") {
    double mhz = 0;
    // An empty value clears the frequency instead of being refused.
    if (value.empty())
      s.lastFrequencyMhz.reset();
    else if (parse_frequency(value, mhz))
      s.lastFrequencyMhz = mhz;
    else
      return "last_frequency_mhz " + shown_value(value) + " is not a frequency in an amateur band";
  }
  return {};
}

// Only ASCII a-z change; other bytes, UTF-8 included, pass through as they are.
std::string upper(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

}  // namespace

std::filesystem::path logger_file_path(const std::filesystem::path& folder) { return folder / kLoggerFileName; }

std::string logger_settings_problem(const LoggerSettings& s) {
  // Checks run in field order, and the first failing one is reported.
  if (!is_adif_mode_name(s.adifMode)) return "the ADIF mode " + shown_value(s.adifMode) + " is not an ADIF mode name";
  if (!s.adifSubmode.empty() && !is_adif_mode_name(s.adifSubmode))
    return "the ADIF submode " + shown_value(s.adifSubmode) + " is not an ADIF submode name";
  if (!host_text(s.udpHost)) return "the logger host " + shown_value(s.udpHost) + " is not a host name or address";
  if (s.udpPort < 1 || s.udpPort > 65535) return "the logger port " + std::to_string(s.udpPort) + " is not a UDP port";
  if (!id_text(s.udpId)) return "the logger id " + shown_value(s.udpId) + " is not a plain text of 1 to 64 bytes";
  if (s.lastFrequencyMhz && adif_band(*s.lastFrequencyMhz).empty()) return "the last frequency is in no amateur band";
  return {};
}

bool parse_host_port(std::string_view text, std::string& host, int& port, std::string& error) {
  std::string_view h;
  std::string_view p;
  // Bracketed form: "[::1]:2237" gives host "::1" and port "2237"; a missing ']' or no ':' right
  // after it is refused.
  if (!text.empty() && text.front() == '[') {
    const std::size_t close = text.find(']');
    if (close == std::string_view::npos || close + 1 >= text.size() || text[close + 1] != ':') {
      error = shown_value(text) + " is not [ADDRESS]:PORT";
      return false;
    }
    h = text.substr(1, close - 1);
    p = text.substr(close + 2);
  } else {
    const std::size_t colon = text.rfind(':');
    // Without brackets exactly one colon is allowed, so "::1:2237" is refused while
    // "radio.local:2237" splits at its only colon.
    if (colon == std::string_view::npos || text.find(':') != colon) {
      error = shown_value(text) + " is not HOST:PORT";
      return false;
    }
    h = text.substr(0, colon);
    p = text.substr(colon + 1);
  }
  int number = 0;
  if (!host_text(h)) {
    error = shown_value(h) + " is not a host name or address";
    return false;
  }
  if (!parse_port(p, number)) {
    error = shown_value(p) + " is not a UDP port (1 to 65535)";
    return false;
  }
  // host and port are written only here, after both parts passed, so a failure leaves them as they
  // were.
  host = std::string(h);
  port = number;
  return true;
}

std::string format_logger_text(const LoggerSettings& s) {
  // Each value that would not read back is replaced: mode, host, port and id by their defaults,
  // submode by empty.
  const LoggerSettings d;
  std::string out = "# QUORVEL: the logbook (Logbook.adi) and the logger messages on UDP\r\n";
  out += "adif_mode=" + (is_adif_mode_name(s.adifMode) ? upper(s.adifMode) : d.adifMode) + "\r\n";
  out += "adif_submode=" + (is_adif_mode_name(s.adifSubmode) ? upper(s.adifSubmode) : std::string()) + "\r\n";
  out += std::string("udp=") + (s.udpOn ? "on" : "off") + "\r\n";
  out += "udp_host=" + (host_text(s.udpHost) ? s.udpHost : d.udpHost) + "\r\n";
  out += "udp_port=" + std::to_string(s.udpPort >= 1 && s.udpPort <= 65535 ? s.udpPort : d.udpPort) + "\r\n";
  out += "udp_id=" + (id_text(s.udpId) ? s.udpId : d.udpId) + "\r\n";
  out += "last_frequency_mhz=";
  // The frequency is written only when it lies in a band, formatted by adif_frequency; otherwise
  // the value stays empty.
  if (s.lastFrequencyMhz && !adif_band(*s.lastFrequencyMhz).empty()) out += adif_frequency(*s.lastFrequencyMhz);
  out += "\r\n";
  return out;
}

bool parse_logger_text(std::string_view content, LoggerSettings& settings, std::string& note) {
  note.clear();
  LoggerSettings s;
  const std::string why = read_key_value_lines(
      content, [&s](std::string_view key, std::string_view value) { return set_key(s, key, value); }, shown_value);
  if (!why.empty()) {
    settings = LoggerSettings{};
    note = why;
    return false;
  }
  // Uppercasing after all lines are read stores the mode names as format_logger_text writes them.
  s.adifMode = upper(s.adifMode);
  s.adifSubmode = upper(s.adifSubmode);
  settings = s;
  return true;
}

LoggerSettings load_logger_settings(const std::filesystem::path& folder, std::string& note) {
  note.clear();
  const std::filesystem::path path = logger_file_path(folder);
  std::error_code ec;
  // The error_code overload keeps a failed check from throwing; a missing file gives the defaults
  // and no note.
  if (!std::filesystem::exists(path, ec)) return {};
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    note = path.string() + " cannot be read; the logging settings are the defaults";
    return {};
  }
  const std::string content{std::istreambuf_iterator<char>(in), {}};
  // The whole file is read before its size is compared with kFileMax.
  if (content.size() > kFileMax) {
    note = path.string() + " is damaged (larger than 16 KB); the logging settings are the defaults";
    return {};
  }
  LoggerSettings s;
  std::string why;
  if (!parse_logger_text(content, s, why)) {
    note = path.string() + " is damaged (" + why + "); the logging settings are the defaults";
    return {};
  }
  return s;
}

bool save_logger_settings(const std::filesystem::path& folder, const LoggerSettings& settings) {
  // The result is replace_file's, with format_logger_text supplying the content.
  return replace_file(logger_file_path(folder), format_logger_text(settings));
}

}  // namespace quorvel
