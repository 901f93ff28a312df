// The small settings files of key=value lines (the Hamlib choice, the
// logging settings): one reader for their lines.
#pragma once

#include <set>
#include <string>
#include <string_view>

namespace quorvel {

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
