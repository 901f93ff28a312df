#include "station/setup_file.h"

#include "common/file_write.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <optional>
#include <fstream>
#include <iterator>
#include <vector>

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

// The lines of a SetupFile, read in pieces of any size. A line ends at LF;
// a CR right before the LF is not part of it (a CR elsewhere is, and a CR at
// the very end of the file too). Of each line the first kHeadKept bytes are
// kept, with its length; of the lines after the first kLinesKept only
// whether they hold more than blanks. Memory stays the same however long a
// line or the file is.
class SetupLines {
 public:
  static constexpr std::size_t kHeadKept = kLongTextMax + 1;
  static constexpr std::size_t kLinesKept = 40;

  struct Line {
    std::string head;        // the first kHeadKept bytes
    std::size_t length = 0;  // all of its bytes
    bool blank = true;       // nothing but blanks, tabs and CRs
  };

  void feed(std::string_view bytes) {
    for (const char c : bytes) {
      if (pendingCr_) {
        pendingCr_ = false;
        if (c == '\n') {
          end_line();
          continue;
        }
        add('\r');
      }
      if (c == '\r')
        pendingCr_ = true;
      else if (c == '\n')
        end_line();
      else
        add(c);
    }
  }

  void finish() {
    if (pendingCr_) add('\r');
    pendingCr_ = false;
    if (started_) end_line();
  }

  const std::vector<Line>& lines() const { return lines_; }
  std::size_t count() const { return count_; }
  // A line after the kept ones holds more than blanks.
  bool later_text() const { return laterText_; }

 private:
  void add(char c) {
    started_ = true;
    if (current_.head.size() < kHeadKept) current_.head.push_back(c);
    ++current_.length;
    if (c != ' ' && c != '\t' && c != '\r') current_.blank = false;
  }
  void end_line() {
    if (lines_.size() < kLinesKept)
      lines_.push_back(std::move(current_));
    else if (!current_.blank)
      laterText_ = true;
    current_ = Line{};
    started_ = false;
    ++count_;
  }

  std::vector<Line> lines_;
  Line current_;
  bool started_ = false, pendingCr_ = false, laterText_ = false;
  std::size_t count_ = 0;
};

// A line's value of at most `max` characters: a longer line is cut (the rest
// of it is not read as the next value, which would shift every later line,
// and could make the receive command the transmit command). A value is a
// zero-terminated text: anything after a NUL byte is dropped.
std::string line_value(const SetupLines& lines, std::size_t index, std::size_t max) {
  if (index >= lines.lines().size()) return {};
  const std::string& head = lines.lines()[index].head;
  std::string value = head.substr(0, std::min(max, head.size()));
  const std::size_t nul = value.find('\0');
  if (nul != std::string::npos) value.resize(nul);
  return value;
}

std::string trim_right(std::string_view text) {
  std::size_t end = text.size();
  while (end > 0 && (text[end - 1] == ' ' || text[end - 1] == '\t' || text[end - 1] == '\r')) --end;
  return std::string(text.substr(0, end));
}

// What a CAT command line may hold: printable characters without blanks
// (hexadecimal digits or a text command such as "TX;"), CRs aside.
bool looks_like_command(const SetupLines::Line& line) {
  if (line.length > kShortTextMax) return false;
  bool any = false;
  for (const char c : line.head) {
    if (c == '\r') continue;
    if (c < '!' || c > '~') return false;
    any = true;
  }
  return any;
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

namespace {

// The values of the file's first 16 lines, and what is wrong with its shape.
SetupFileCheck read_values(const SetupLines& lines, SetupValues& v) {
  auto line = [&](std::size_t number, std::size_t max) { return line_value(lines, number - 1, max); };
  v.comPort = parse_decimal(line(3, kShortTextMax));
  v.baudRate = parse_decimal(line(4, kShortTextMax));
  v.parity = line(5, kShortTextMax);
  v.dataBits = parse_decimal(line(6, kShortTextMax));
  v.stopBits = parse_decimal(line(7, kShortTextMax));
  v.rigIndex = parse_decimal(line(8, kShortTextMax));
  v.waterfallBrightness = parse_decimal(line(9, kShortTextMax));
  v.profile.callsign = line(10, kShortTextMax);
  v.inputDevice = parse_decimal(line(11, kShortTextMax));
  v.outputDevice = parse_decimal(line(12, kShortTextMax));
  v.profile.qtcMessage = line(13, kLongTextMax);
  v.profile.qthMessage = line(14, kLongTextMax);
  v.profile.catTxCommand = line(15, kShortTextMax);
  v.profile.catRxCommand = line(16, kShortTextMax);
  // No stored text keeps a line break; the parity text neither, since the
  // writer leaves them out and the next run would read another value.
  for (std::string* t : {&v.parity, &v.profile.callsign, &v.profile.qtcMessage, &v.profile.qthMessage,
                         &v.profile.catTxCommand, &v.profile.catRxCommand})
    strip_line_breaks(*t);

  // The shape. The file is written as 16 value lines, 4 empty lines and the
  // 20 lines of the description; a file of the 16 values alone (or with only
  // empty lines after them) reads just as well. Anything else is damaged:
  // rewriting it at exit would lose what the operator put there, and where a
  // line was added or lost above the CAT commands, line 16 may hold the
  // transmit command. The CAT commands are then left empty: a release that
  // sends nothing is safe, one that keys the radio is not.
  SetupFileCheck check;
  bool catTrusted = true;
  auto damage = [&](std::string reason, bool shifted) {
    if (!check.damaged) check.reason = std::move(reason);
    check.damaged = true;
    if (shifted) catTrusted = false;
  };
  const auto& kept = lines.lines();
  const std::size_t count = lines.count();
  auto blank = [&](std::size_t number) { return number > kept.size() || kept[number - 1].blank; };
  auto description = [&](std::size_t number, std::size_t row) {
    return number <= kept.size() && trim_right(kept[number - 1].head) == trim_right(kDescription[row]);
  };

  std::size_t found = 0;  // the line the description begins on (below the values)
  for (std::size_t n = 17; n <= kept.size() && found == 0; ++n)
    if (description(n, 0)) found = n;
  if (found != 0 && found != 21) {
    const std::size_t off = found > 21 ? found - 21 : 21 - found;
    damage(std::to_string(off) + (off == 1 ? " line" : " lines") + (found > 21 ? " too many" : " too few") +
               " above the description (it begins on line " + std::to_string(found) + ", not 21)",
           true);
  }
  if (count < 16)
    damage(count == 0 ? std::string("it is empty")
                      : "it ends after line " + std::to_string(count) + ", before the CAT commands (lines 15 and 16)",
           true);
  if (!blank(2)) damage("line 2 should be empty", true);
  for (std::size_t n = 3; n <= 16 && n <= kept.size(); ++n) {
    const std::size_t max = n == 13 || n == 14 ? kLongTextMax : kShortTextMax;
    if (kept[n - 1].length > max)
      damage("line " + std::to_string(n) + " is longer than " + std::to_string(max) + " characters", n >= 15);
    else if (kept[n - 1].head.find('\0') != std::string::npos)
      damage("line " + std::to_string(n) + " holds a zero byte", n >= 15);
  }
  for (std::size_t n = 17; n <= 20 && n <= count; ++n)
    if (!blank(n)) damage("line " + std::to_string(n) + " should be empty", true);
  for (std::size_t n = 21; n <= 40 && n <= count; ++n)
    if (!description(n, n - 21) && !blank(n)) {
      // Empty lines in its place lose nothing; other text there would be
      // lost at exit, and without the description on line 21 nothing tells
      // whether the CAT commands are where they belong.
      damage("line " + std::to_string(n) + " is not the description that belongs there", n == 21);
      break;
    }
  if (lines.later_text()) damage("there is text after the description", false);

  const bool txEmpty = v.profile.catTxCommand.empty(), rxEmpty = v.profile.catRxCommand.empty();
  if (count >= 16 && !(txEmpty && rxEmpty)) {
    if (!looks_like_command(kept[14]) || !looks_like_command(kept[15]))
      damage(txEmpty || rxEmpty ? "only one of the CAT commands (lines 15 and 16) is there"
                                : "the CAT commands (lines 15 and 16) do not look like commands",
             true);
    else if (v.profile.catTxCommand == v.profile.catRxCommand)
      damage("the CAT commands for TX and RX (lines 15 and 16) are the same", true);
  }
  if (!catTrusted) {
    v.profile.catTxCommand.clear();
    v.profile.catRxCommand.clear();
    check.catCleared = true;
  }
  return check;
}

}  // namespace

SetupFileCheck parse_setup_text(std::string_view content, SetupValues& v) {
  SetupLines lines;
  lines.feed(content);
  lines.finish();
  return read_values(lines, v);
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

namespace {

// Reads the whole file at `fd` through `lines`; false on a read error.
bool read_lines(int fd, SetupLines& lines) {
  char buffer[16 * 1024];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
    lines.feed(std::string_view(buffer, static_cast<std::size_t>(n)));
  }
  lines.finish();
  return true;
}

// The check of the SetupFile as it stands on disk; nullopt when it cannot be
// read.
std::optional<SetupFileCheck> check_file(const std::filesystem::path& folder) {
  const int fd = open_regular(setup_file_path(folder));
  if (fd < 0) return std::nullopt;
  SetupLines lines;
  const bool ok = read_lines(fd, lines);
  ::close(fd);
  if (!ok) return std::nullopt;
  SetupValues ignored;
  return read_values(lines, ignored);
}

bool same_bytes(int a, int b) {
  char x[16 * 1024], y[16 * 1024];
  for (;;) {
    const ssize_t n = ::read(a, x, sizeof x);
    if (n < 0) return false;
    std::size_t got = 0;
    while (got < static_cast<std::size_t>(n)) {
      const ssize_t m = ::read(b, y + got, static_cast<std::size_t>(n) - got);
      if (m <= 0) return false;
      got += static_cast<std::size_t>(m);
    }
    if (std::memcmp(x, y, got) != 0) return false;
    if (n == 0) return ::read(b, y, 1) == 0;
  }
}

bool write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// Copies the file at `from` (open, at its start) to a new file `to`; a
// failed copy is removed again.
bool copy_to_new(int from, const std::filesystem::path& to) {
  const int fd = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  bool ok = true;
  char buffer[16 * 1024];
  for (;;) {
    const ssize_t n = ::read(from, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ok = false;
    if (n <= 0) break;
    if (!write_all(fd, buffer, static_cast<std::size_t>(n))) {
      ok = false;
      break;
    }
  }
  if (ok && ::fsync(fd) != 0) ok = false;
  if (::close(fd) != 0) ok = false;
  if (!ok) ::unlink(to.c_str());
  return ok;
}

}  // namespace

bool load_setup(const std::filesystem::path& folder, SetupValues& values, SetupFileCheck* check) {
  if (check) *check = SetupFileCheck{};
  const int fd = open_regular(setup_file_path(folder));
  if (fd < 0) {
    values = fallback_setup_values();
    return false;
  }
  // The whole file is read, however long its lines: a line of any length is
  // one value, and the values after it stay where they are.
  SetupLines lines;
  const bool ok = read_lines(fd, lines);
  ::close(fd);
  if (!ok) {
    values = fallback_setup_values();
    return false;
  }
  const SetupFileCheck found = read_values(lines, values);
  if (check) *check = found;
  return true;
}

std::filesystem::path keep_damaged_copy(const std::filesystem::path& folder) {
  const auto path = setup_file_path(folder);
  const int fd = open_regular(path);
  if (fd < 0) return {};
  std::filesystem::path kept;
  for (int i = 1; i <= 99 && kept.empty(); ++i) {
    std::filesystem::path copy = path;
    copy += i == 1 ? std::string(kDamagedSuffix) : std::string(kDamagedSuffix) + "-" + std::to_string(i);
    if (::lseek(fd, 0, SEEK_SET) != 0) break;
    const int existing = open_regular(copy);
    if (existing >= 0) {
      // A copy of the same bytes is already there (the file is still as it
      // was at start); another one would only pile up.
      const bool same = same_bytes(fd, existing);
      ::close(existing);
      if (same) kept = copy;
      continue;
    }
    std::error_code ec;
    if (std::filesystem::symlink_status(copy, ec).type() != std::filesystem::file_type::not_found) continue;
    if (copy_to_new(fd, copy)) kept = copy;
  }
  ::close(fd);
  return kept;
}

std::string damaged_setup_message(const SetupFileCheck& check, const std::filesystem::path& copy) {
  std::string text = std::string("The settings file ") + kSetupFileName + " is damaged: " + check.reason + ".";
  text += check.catCleared ? " The values above the damage are used; the CAT commands for TX and RX are left empty."
                           : " The values that could be read are used.";
  if (!copy.empty())
    text += " The file as it was is kept as " + copy.filename().string() + ".";
  else
    text += " No copy of it could be made, so it is not overwritten when the program ends.";
  return text;
}

bool save_setup(const std::filesystem::path& folder, SetupValues& values) {
  strip_line_breaks(values.profile.callsign);
  // A damaged file is replaced only once a copy of it lies beside it.
  const std::optional<SetupFileCheck> current = check_file(folder);
  if (current && current->damaged && keep_damaged_copy(folder).empty()) return false;
  return replace_file(setup_file_path(folder), format_setup_text(values));
}

}  // namespace quorvel
