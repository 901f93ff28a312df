#include "station/setup_file.h"

#include "station/file_write.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <fstream>
#include <iterator>

namespace quorvel {

namespace {

constexpr const char* kDescription[] = {
    "Description of parameters above - ",
    "-comport",
    "-baudrate",
    "-parity",
    "-bits",
    "-stopbits",
    "-Rig list index",
    "-Waterfall brightness setting",
    "-callsign",
    "-soundcard in",
    "-soundcard out",
    "-CQ or other message text",
    "-Station location (qth etc)",
    "-CAT command for TX if not in dropdown list",
    "-CAT command for RX if not in dropdown list",
    " (note: These can be text or hexadecimal values",
    "        -see your radio manual for the commands",
    "         The default eaxmple above is for the ICOM7200,",
    "         but many rigs use text such as TX; and RX;",
    "         You may also have to edit the baudrate and stopbits)",
};

// Reads one value of at most `max` characters starting at `pos`: the line up
// to its end (LF or CR LF, not part of the value), cut to its first `max`
// characters when it is longer. The rest of an over-long line is skipped:
// were it read as the next value, a hand-edited 300-character message would
// shift every later line, and the receive command could become the transmit
// command. A value is a zero-terminated text: anything after a NUL byte is
// dropped.
std::string read_value(std::string_view content, std::size_t& pos, std::size_t max) {
  if (pos >= content.size()) return {};
  const std::size_t lf = content.find('\n', pos);
  const std::size_t lineEnd = lf == std::string_view::npos ? content.size() : lf;
  std::size_t valueEnd = lineEnd;
  if (lf != std::string_view::npos && valueEnd > pos && content[valueEnd - 1] == '\r') --valueEnd;
  std::string value(content.substr(pos, std::min(valueEnd - pos, max)));
  pos = lf == std::string_view::npos ? content.size() : lf + 1;
  const std::size_t nul = value.find('\0');
  if (nul != std::string::npos) value.resize(nul);
  return value;
}

void strip_line_breaks(std::string& text) {
  strip_char(text, '\n');
  strip_char(text, '\r');
}

// A text as it goes into the file: up to a NUL, no line breaks, no more than
// its capacity, so that reading it back cannot shift the following lines.
std::string file_text(const std::string& text, std::size_t max) {
  std::string t = text.substr(0, text.find('\0'));
  strip_line_breaks(t);
  if (t.size() > max) t.resize(max);
  return t;
}

bool regular_file(const std::filesystem::path& path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec);
}

// Opens a regular file for reading without ever blocking: a FIFO or a device
// at the path would otherwise hang the program until someone writes to it.
int open_regular(const std::filesystem::path& path) {
  if (!regular_file(path)) return -1;
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

bool readable(const std::filesystem::path& path) {
  const int fd = open_regular(path);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

}  // namespace

std::filesystem::path setup_file_path(const std::filesystem::path& folder) { return folder / kSetupFileName; }

SetupValues default_setup_values() {
  SetupValues v;
  v.comPort = 1;
  v.baudRate = 9600;
  v.parity = "N";
  v.dataBits = 8;
  v.stopBits = 1;
  v.rigIndex = 0;
  v.waterfallBrightness = 30;
  v.inputDevice = 0;
  v.outputDevice = 0;
  v.profile.callsign = "nocall";
  v.profile.qtcMessage = "CQ CQ CQ de nocall";
  v.profile.qthMessage = "noplace";
  v.profile.catTxCommand = "FEFE76E01C0001FD";
  v.profile.catRxCommand = "FEFE76E01C0000FD";
  return v;
}

SetupValues fallback_setup_values() {
  SetupValues v;
  v.comPort = 1;
  v.baudRate = 9600;
  v.stopBits = 1;
  v.dataBits = 8;
  v.parity = "N";
  return v;
}

void strip_char(std::string& text, char c) { std::erase(text, c); }

void strip_char(char* text, char c) {
  if (!text) return;
  char* out = text;
  for (const char* in = text; *in; ++in)
    if (*in != c) *out++ = *in;
  *out = '\0';
}

std::int32_t parse_decimal(std::string_view text) {
  std::size_t i = 0;
  auto space = [](char ch) { return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\v' || ch == '\f' || ch == '\r'; };
  while (i < text.size() && space(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  long long value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    if (value > static_cast<long long>(INT_MAX) + 1) value = static_cast<long long>(INT_MAX) + 1;
  }
  if (negative) value = -value;
  if (value > INT_MAX) value = INT_MAX;
  if (value < INT_MIN) value = INT_MIN;
  return static_cast<std::int32_t>(value);
}

void parse_setup_text(std::string_view content, SetupValues& v) {
  std::size_t pos = 0;
  auto line = [&](std::size_t max) { return read_value(content, pos, max); };
  line(kShortTextMax);  // header, not checked
  line(kShortTextMax);  // blank line
  v.comPort = parse_decimal(line(kShortTextMax));
  v.baudRate = parse_decimal(line(kShortTextMax));
  v.parity = line(kShortTextMax);
  v.dataBits = parse_decimal(line(kShortTextMax));
  v.stopBits = parse_decimal(line(kShortTextMax));
  v.rigIndex = parse_decimal(line(kShortTextMax));
  v.waterfallBrightness = parse_decimal(line(kShortTextMax));
  v.profile.callsign = line(kShortTextMax);
  v.inputDevice = parse_decimal(line(kShortTextMax));
  v.outputDevice = parse_decimal(line(kShortTextMax));
  v.profile.qtcMessage = line(kLongTextMax);
  v.profile.qthMessage = line(kLongTextMax);
  v.profile.catTxCommand = line(kShortTextMax);
  v.profile.catRxCommand = line(kShortTextMax);
  // No stored text keeps a line break; the parity text neither, since the
  // writer leaves them out and the next run would read another value.
  for (std::string* t : {&v.parity, &v.profile.callsign, &v.profile.qtcMessage, &v.profile.qthMessage,
                         &v.profile.catTxCommand, &v.profile.catRxCommand})
    strip_line_breaks(*t);
}

std::string format_setup_text(const SetupValues& v) {
  std::string out;
  auto line = [&](std::string_view text) {
    out.append(text);
    out.append("\r\n");
  };
  auto number = [&](std::int32_t n) { line(std::to_string(n)); };
  line("JVK version 022");
  line("");
  number(v.comPort);
  number(v.baudRate);
  line(file_text(v.parity, kShortTextMax));
  number(v.dataBits);
  number(v.stopBits);
  number(v.rigIndex);
  number(v.waterfallBrightness);
  line(file_text(v.profile.callsign, kShortTextMax));
  number(v.inputDevice);
  number(v.outputDevice);
  line(file_text(v.profile.qtcMessage, kLongTextMax));
  line(file_text(v.profile.qthMessage, kLongTextMax));
  line(file_text(v.profile.catTxCommand, kShortTextMax));
  line(file_text(v.profile.catRxCommand, kShortTextMax));
  for (int i = 0; i < 4; ++i) line("");
  for (const char* d : kDescription) line(d);
  return out;
}

bool ensure_setup_file(const std::filesystem::path& folder) {
  const auto path = setup_file_path(folder);
  if (readable(path)) return true;
  return replace_file(path, format_setup_text(default_setup_values()));
}

bool load_setup(const std::filesystem::path& folder, SetupValues& values) {
  const int fd = open_regular(setup_file_path(folder));
  if (fd < 0) {
    values = fallback_setup_values();
    return false;
  }
  // Nothing after line 16 is used. A hand-edited file may hold over-long
  // lines; 64 kB is plenty for sixteen of them.
  std::string content(64 * 1024, '\0');
  std::size_t got = 0;
  while (got < content.size()) {
    const ssize_t n = ::read(fd, content.data() + got, content.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  ::close(fd);
  content.resize(got);
  parse_setup_text(content, values);
  return true;
}

bool save_setup(const std::filesystem::path& folder, SetupValues& values) {
  strip_line_breaks(values.profile.callsign);
  return replace_file(setup_file_path(folder), format_setup_text(values));
}

}  // namespace quorvel
