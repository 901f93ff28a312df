// Reads ADIF text the way a logger does: the header (when the text does not
// begin with "<") up to <EOH>, then fields "<NAME:LENGTH[:TYPE]>DATA" taken
// by their byte counts, a record ending at <EOR>. Names come back in upper
// case. Written apart from the program's writer, so that a wrong length or
// a field that leaks into the next shows here.
#pragma once

#include <cctype>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel::testing_adif {

using Record = std::map<std::string, std::string>;

struct Adif {
  Record header;
  std::vector<Record> records;
  std::string error;  // empty when the text read cleanly
};

inline std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

inline Adif read_adif(std::string_view text) {
  Adif out;
  std::size_t pos = 0;
  bool inHeader = !text.empty() && text.front() != '<';
  Record current;
  while (true) {
    const std::size_t open = text.find('<', pos);
    if (open == std::string_view::npos) break;
    const std::size_t close = text.find('>', open);
    if (close == std::string_view::npos) {
      out.error = "a tag without its >";
      break;
    }
    const std::string tag(text.substr(open + 1, close - open - 1));
    const std::size_t colon = tag.find(':');
    const std::string name = upper(tag.substr(0, colon));
    if (colon == std::string::npos) {
      if (name == "EOH" && inHeader) {
        inHeader = false;
      } else if (name == "EOR" && !inHeader) {
        out.records.push_back(current);
        current.clear();
      } else {
        out.error = "unexpected <" + tag + ">";
        break;
      }
      pos = close + 1;
      continue;
    }
    const std::string lengthText = tag.substr(colon + 1, tag.find(':', colon + 1) - colon - 1);
    std::size_t length = 0;
    for (char c : lengthText) {
      if (c < '0' || c > '9') {
        out.error = "a length that is not a number in <" + tag + ">";
        return out;
      }
      length = length * 10 + static_cast<std::size_t>(c - '0');
    }
    if (close + 1 + length > text.size()) {
      out.error = "field " + name + " runs past the end";
      break;
    }
    (inHeader ? out.header : current)[name] = std::string(text.substr(close + 1, length));
    pos = close + 1 + length;
  }
  if (out.error.empty() && !current.empty()) out.error = "a record without <EOR>";
  return out;
}

}  // namespace quorvel::testing_adif
