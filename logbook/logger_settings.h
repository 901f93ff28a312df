// The logging choices: the ADIF mode and submode the records carry (MFSK
// with no submode unless the operator's logger wants another), whether and
// where the logger messages go on the network (on, 127.0.0.1:2237, id
// "QUORVEL"), and the last dial frequency the operator typed into the "Log
// QSO" dialog, offered again while no radio reports one.
//
// They live in "QUORVEv022_logger.txt" beside the SetupFile, one "key=value"
// per line, lines ending in CR LF (LF alone is accepted), so an operator can
// edit them by hand. Lines starting with '#' and unknown keys are skipped; a
// missing key keeps its default. A damaged file (a line that is not
// key=value, a value that does not fit its key, a key given twice, an
// unreadable or oversized file) gives the defaults for everything and one
// note line.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quorvel {

struct LoggerSettings {
  std::string adifMode = "MFSK";
  std::string adifSubmode;  // empty: none
  bool udpOn = true;
  std::string udpHost = "127.0.0.1";  // an address, a host name or a multicast group
  int udpPort = 2237;
  std::string udpId = "QUORVEL";  // the first field of every message
  std::optional<double> lastFrequencyMhz;
  bool operator==(const LoggerSettings&) const = default;
};

inline constexpr const char* kLoggerFileName = "QUORVEv022_logger.txt";
inline constexpr std::size_t kLoggerHostMax = 255;
inline constexpr std::size_t kLoggerIdMax = 64;

std::filesystem::path logger_file_path(const std::filesystem::path& folder);

// Empty when the settings can be used; otherwise one line naming the value
// that cannot ("the logger port 0 is not a UDP port", ...).
std::string logger_settings_problem(const LoggerSettings& settings);

// "HOST:PORT" ("[::1]:2237" for an IPv6 address) into host and port; false
// with `error` one line when it is not that.
bool parse_host_port(std::string_view text, std::string& host, int& port, std::string& error);

// The file's content for `settings`, and back. parse returns false (with
// `settings` at the defaults and `note` one line naming the first fault)
// when the content is damaged.
std::string format_logger_text(const LoggerSettings& settings);
bool parse_logger_text(std::string_view content, LoggerSettings& settings, std::string& note);

// Reads the file in `folder`. A missing file gives the defaults and no note;
// a damaged one the defaults and a note naming the file.
LoggerSettings load_logger_settings(const std::filesystem::path& folder, std::string& note);
// Writes the file whole (through a temporary file). False when it could not
// be written; the old file is then untouched.
bool save_logger_settings(const std::filesystem::path& folder, const LoggerSettings& settings);

}  // namespace quorvel
