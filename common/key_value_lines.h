// The small settings files of key=value lines (the Hamlib choice, the
// logging settings): one reader for their lines.
#pragma once

#include <cstdio>
#include <set>
#include <string>
#include <string_view>

namespace quorvel {

// A value as a message quotes it: in quotes, at most 40 bytes, control
// bytes as \xNN (and, unless `keepHighBytes`, bytes above 0x7E too).
inline std::string shown_setting_value(std::string_view text, bool keepHighBytes) {
  std::string out = "\"";
  for (unsigned char c : text.substr(0, 40)) {
    if (c < 0x20 || c == 0x7F || (!keepHighBytes && c > 0x7F)) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    } else {
      out += static_cast<char>(c);
    }
  }
  if (text.size() > 40) out += "...";
  return out + "\"";
}

// Reads `content` as lines (LF or CR LF) of key=value; empty lines and
// lines starting with '#' are skipped, and a key may come only once. `set`
// takes a key and its value and returns what is wrong with them ("" when
// nothing); `shown` quotes a line that is not key=value. Returns "" or, for
// the first wrong line, "line N: what is wrong".
template <typename Set, typename Shown>
std::string read_key_value_lines(std::string_view content, Set&& set, Shown&& shown) {
  std::set<std::string, std::less<>> seen;
  std::size_t pos = 0;
  int lineNumber = 0;
  while (pos < content.size()) {
    ++lineNumber;
    const std::size_t lf = content.find('\n', pos);
    std::string_view line = content.substr(pos, lf == std::string_view::npos ? std::string_view::npos : lf - pos);
    pos = lf == std::string_view::npos ? content.size() : lf + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line.front() == '#') continue;
    const std::size_t eq = line.find('=');
    std::string why;
    if (eq == std::string_view::npos || eq == 0) {
      why = shown(line) + " is not key=value";
    } else {
      const std::string_view key = line.substr(0, eq);
      if (!seen.insert(std::string(key)).second)
        why = std::string(key) + " is given twice";
      else
        why = set(key, line.substr(eq + 1));
    }
    if (!why.empty()) return "line " + std::to_string(lineNumber) + ": " + why;
  }
  return {};
}

}  // namespace quorvel
