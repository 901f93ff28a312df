/*
 * Turns a QsoRecord into ADIF text and appends it to the logbook. normalized_qso tidies the texts,
 * qso_problem checks them in a fixed order, and adif_record joins adif_field outputs in a fixed
 * field order. append_to_logbook runs qso_problem itself and writes the header only when the file
 * is absent or empty.
 */
#include "logbook/adif.h"

#include <sys/stat.h>

#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "common/file_write.h"

namespace quorvel {

namespace {

// One ADIF band; adif_band takes the first whose range, edges included, holds the frequency.
struct Band {
  const char* name;
  double lowMhz, highMhz;
};

// The bands of ADIF 3.1's band enumeration, lower and upper edges included.
constexpr std::array<Band, 33> kBands{{
    {"2190m", 0.1357, 0.1378}, {"630m", 0.472, 0.479},      {"560m", 0.501, 0.504},
    {"160m", 1.8, 2.0},        {"80m", 3.5, 4.0},           {"60m", 5.06, 5.45},
    {"40m", 7.0, 7.3},         {"30m", 10.1, 10.15},        {"20m", 14.0, 14.35},
    {"17m", 18.068, 18.168},   {"15m", 21.0, 21.45},        {"12m", 24.89, 24.99},
    {"10m", 28.0, 29.7},       {"8m", 40.0, 45.0},          {"6m", 50.0, 54.0},
    {"5m", 54.000001, 69.9},   {"4m", 70.0, 71.0},          {"2m", 144.0, 148.0},
    {"1.25m", 222.0, 225.0},   {"70cm", 420.0, 450.0},      {"33cm", 902.0, 928.0},
    {"23cm", 1240.0, 1300.0},  {"13cm", 2300.0, 2450.0},    {"9cm", 3300.0, 3500.0},
    {"6cm", 5650.0, 5925.0},   {"3cm", 10000.0, 10500.0},   {"1.25cm", 24000.0, 24250.0},
    {"6mm", 47000.0, 47200.0}, {"4mm", 75500.0, 81000.0},   {"2.5mm", 119980.0, 123000.0},
    {"2mm", 134000.0, 149000.0}, {"1mm", 241000.0, 250000.0}, {"submm", 300000.0, 7500000.0},
}};

// 1930-01-01 00:00 UTC, the earliest date ADIF allows.
constexpr std::int64_t kEarliestUtc = -1262304000;

bool is_upper(char c) { return c >= 'A' && c <= 'Z'; }
bool is_lower(char c) { return c >= 'a' && c <= 'z'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
char to_upper(char c) { return is_lower(c) ? static_cast<char>(c - 'a' + 'A') : c; }
char to_lower(char c) { return is_upper(c) ? static_cast<char>(c - 'A' + 'a') : c; }

std::string upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = to_upper(c);
  return out;
}

std::string trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const std::size_t last = text.find_last_not_of(" \t");
  return std::string(text.substr(first, last - first + 1));
}

// Walks one encoded character at a time: the lead byte fixes the length n and its payload bits,
// and each following byte must have the form 10xxxxxx, else false.
bool valid_utf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    std::size_t n = 0;
    std::uint32_t cp = 0;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c >> 5) == 6) {
      n = 2, cp = c & 0x1F;
    } else if ((c >> 4) == 14) {
      n = 3, cp = c & 0x0F;
    } else if ((c >> 3) == 30) {
      n = 4, cp = c & 0x07;
    } else {
      return false;
    }
    if (i + n > text.size()) return false;
    for (std::size_t k = 1; k < n; ++k) {
      const auto b = static_cast<unsigned char>(text[i + k]);
      if ((b >> 6) != 2) return false;
      cp = (cp << 6) | (b & 0x3F);
    }
    // No overlong forms, no surrogates, nothing beyond Unicode.
    static constexpr std::uint32_t kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
    // kMin[n] is the smallest value needing n bytes: C0 80 decodes to 0, below 0x80, and is
    // refused as overlong; ED A0 80 decodes to 0xD800, a surrogate.
    if (cp < kMin[n] || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) return false;
    i += n;
  }
  return true;
}

// Quotes a text for an error line: at most 40 bytes then "...", control bytes and DEL written as
// \xHH, so a line break cannot split the message.
std::string shown(std::string_view text) {
  std::string out = "\"";
  std::size_t count = 0;
  for (unsigned char c : text) {
    if (++count > 40) {
      out += "...";
      break;
    }
    if (c < 0x20 || c == 0x7F) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

std::tm utc_tm(std::int64_t utc) {
  const auto t = static_cast<std::time_t>(utc);
  std::tm out{};
  gmtime_r(&t, &out);
  return out;
}

}  // namespace

// Every slash-separated part must be non-empty ASCII letters and digits, at most three parts;
// "DL1ABC/" fails on its empty last part.
bool is_callsign(std::string_view text) {
  if (text.size() < 3 || text.size() > 20) return false;
  int parts = 0;
  std::size_t longest = 0;
  bool longestHasLetter = false, longestHasDigit = false;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('/', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view part = text.substr(start, end - start);
    if (part.empty() || ++parts > 3) return false;
    bool letter = false, digit = false;
    for (char c : part) {
      if (is_upper(c) || is_lower(c))
        letter = true;
      else if (is_digit(c))
        digit = true;
      else
        return false;
    }
    // Only a strictly longer part replaces the longest, so among equal lengths the first decides:
    // "AB1/123" passes, "123/AB1" fails for lack of a letter.
    if (part.size() > longest) longest = part.size(), longestHasLetter = letter, longestHasDigit = digit;
    start = end + 1;
  }
  return longest >= 3 && longestHasLetter && longestHasDigit;
}

// Positions 0-1 are letters A-R, 2-3 and 6-7 digits, 4-5 letters A-X, tested after upper-casing,
// so "jo62QM" passes.
bool is_grid_locator(std::string_view text) {
  if (text.size() != 2 && text.size() != 4 && text.size() != 6 && text.size() != 8) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = to_upper(text[i]);
    switch (i) {
      case 0:
      case 1:
        if (c < 'A' || c > 'R') return false;
        break;
      case 4:
      case 5:
        if (c < 'A' || c > 'X') return false;
        break;
      default:
        if (!is_digit(c)) return false;
    }
  }
  return true;
}

bool is_adif_mode_name(std::string_view text) {
  if (text.empty() || text.size() > 20) return false;
  for (char c : text)
    if (!is_upper(c) && !is_lower(c) && !is_digit(c) && c != '-') return false;
  return true;
}

// Walks the table in order; kSlack widens each edge to absorb rounding in the caller's value. NaN
// and infinities give an empty name.
std::string adif_band(double mhz) {
  if (!std::isfinite(mhz)) return {};
  constexpr double kSlack = 1e-9;
  for (const Band& b : kBands)
    if (mhz >= b.lowMhz - kSlack && mhz <= b.highMhz + kSlack) return b.name;
  return {};
}

// Prints six decimals, then drops trailing zeros while more than three remain: 7.044000 becomes
// 7.044, 14.078500 becomes 14.0785, 7.0 stays 7.000.
std::string adif_frequency(double mhz) {
  char text[64];
  std::snprintf(text, sizeof text, "%.6f", mhz);
  std::string out = text;
  const std::size_t point = out.find('.');
  // Text without a decimal point ("inf", "nan") comes back unchanged.
  if (point == std::string::npos) return out;
  while (out.size() > point + 4 && out.back() == '0') out.pop_back();
  return out;
}

QsoRecord normalized_qso(QsoRecord r) {
  r.call = upper(trimmed(r.call));
  r.mode = upper(trimmed(r.mode));
  r.submode = upper(trimmed(r.submode));
  r.rstSent = trimmed(r.rstSent);
  r.rstReceived = trimmed(r.rstReceived);
  r.stationCallsign = upper(trimmed(r.stationCallsign));
  r.name = trimmed(r.name);
  r.qth = trimmed(r.qth);
  r.comment = trimmed(r.comment);
  std::string grid = trimmed(r.grid);
  // Third pair lower, everything else upper: " jo62QM45 " becomes "JO62qm45".
  for (std::size_t i = 0; i < grid.size(); ++i) grid[i] = (i == 4 || i == 5) ? to_lower(grid[i]) : to_upper(grid[i]);
  r.grid = grid;
  return r;
}

// Stops at the first failed check, so a record with several problems reports only the earliest in
// this order.
std::string qso_problem(const QsoRecord& r) {
  if (r.call.empty()) return "the call is empty";
  if (!is_callsign(r.call)) return shown(r.call) + " is not a callsign";
  if (r.timeOn < kEarliestUtc) return "the time on lies before 1930";
  if (r.timeOff < r.timeOn) return "the time off lies before the time on";
  if (r.frequencyMhz) {
    const double f = *r.frequencyMhz;
    // A non-finite value is shown as "?" so the message never carries inf or nan.
    if (!std::isfinite(f) || adif_band(f).empty())
      return "the frequency " + (std::isfinite(f) ? adif_frequency(f) : std::string("?")) +
             " MHz is in no amateur band (give it in MHz, 7.044 for 40 m)";
  }
  // The mode is checked even when empty, so an empty mode is a problem while an empty submode,
  // grid, RST or free text is not.
  if (!is_adif_mode_name(r.mode)) return "the mode " + shown(r.mode) + " is not an ADIF mode name";
  if (!r.submode.empty() && !is_adif_mode_name(r.submode))
    return "the submode " + shown(r.submode) + " is not an ADIF submode name";
  if (!r.grid.empty() && !is_grid_locator(r.grid)) return shown(r.grid) + " is not a grid locator";
  // A signal report is at most 10 bytes of printable ASCII without blanks; an empty one passes and
  // adif_field leaves it out.
  for (const auto& [what, rst] : {std::pair{"RST sent", &r.rstSent}, std::pair{"RST received", &r.rstReceived}}) {
    bool plain = rst->size() <= 10;
    for (char c : *rst) plain = plain && c > 0x20 && c < 0x7F;
    if (!plain) return std::string("the ") + what + " " + shown(*rst) + " is not a signal report";
  }
  for (const auto& [what, text] :
       {std::pair{"name", &r.name}, std::pair{"QTH", &r.qth}, std::pair{"comment", &r.comment}}) {
    // Size is tested in bytes before the UTF-8 check; a NUL byte is refused although it is valid
    // UTF-8.
    if (text->size() > kQsoTextMax)
      return std::string("the ") + what + " is longer than " + std::to_string(kQsoTextMax) + " bytes";
    if (!valid_utf8(*text) || text->find('\0') != std::string::npos)
      return std::string("the ") + what + " is not UTF-8 text";
  }
  return {};
}

// The length counts bytes: "Jürgen" is written "<NAME:7>Jürgen " because ü takes two.
std::string adif_field(std::string_view name, std::string_view data) {
  if (data.empty()) return {};
  std::string out = "<";
  out += name;
  out += ':';
  out += std::to_string(data.size());
  out += '>';
  out += data;
  out += ' ';
  return out;
}

// std::tm keeps years from 1900 and months from 0: utc 0 gives "19700101", and adif_time gives
// "000000".
std::string adif_date(std::int64_t utc) {
  const std::tm t = utc_tm(utc);
  char text[48];
  std::snprintf(text, sizeof text, "%04d%02d%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
  return text;
}

std::string adif_time(std::int64_t utc) {
  const std::tm t = utc_tm(utc);
  char text[48];
  std::snprintf(text, sizeof text, "%02d%02d%02d", t.tm_hour, t.tm_min, t.tm_sec);
  return text;
}

std::string adif_header(std::int64_t createdUtc) {
  // A header begins with text that is not a field.
  std::string out = std::string("QUORVEL logbook, ADIF ") + kAdifVersion + "\n";
  out += adif_field("ADIF_VER", kAdifVersion) + "\n";
  out += adif_field("CREATED_TIMESTAMP", adif_date(createdUtc) + " " + adif_time(createdUtc)) + "\n";
  out += adif_field("PROGRAMID", kLogProgramId) + "\n";
  out += adif_field("PROGRAMVERSION", kLogProgramVersion) + "\n";
  out += "<EOH>\n\n";
  return out;
}

std::string adif_record(const QsoRecord& r) {
  std::string out;
  out += adif_field("CALL", r.call);
  out += adif_field("QSO_DATE", adif_date(r.timeOn));
  out += adif_field("TIME_ON", adif_time(r.timeOn));
  out += adif_field("QSO_DATE_OFF", adif_date(r.timeOff));
  out += adif_field("TIME_OFF", adif_time(r.timeOff));
  // FREQ and BAND come together; a frequency in no band still gets FREQ while the empty BAND is
  // dropped by adif_field.
  if (r.frequencyMhz) {
    out += adif_field("FREQ", adif_frequency(*r.frequencyMhz));
    out += adif_field("BAND", adif_band(*r.frequencyMhz));
  }
  out += adif_field("MODE", r.mode);
  out += adif_field("SUBMODE", r.submode);
  out += adif_field("RST_SENT", r.rstSent);
  out += adif_field("RST_RCVD", r.rstReceived);
  out += adif_field("NAME", r.name);
  out += adif_field("QTH", r.qth);
  out += adif_field("GRIDSQUARE", r.grid);
  out += adif_field("COMMENT", r.comment);
  // An empty or malformed station callsign is left out rather than refusing the record.
  if (is_callsign(r.stationCallsign)) out += adif_field("STATION_CALLSIGN", r.stationCallsign);
  out += "<EOR>\n";
  return out;
}

std::filesystem::path logbook_path(const std::filesystem::path& folder) { return folder / kLogbookFileName; }

bool append_to_logbook(const std::filesystem::path& folder, const QsoRecord& record, std::int64_t nowUtc,
                       std::string& error) {
  error.clear();
  if (std::string problem = qso_problem(record); !problem.empty()) {
    error = problem;
    return false;
  }
  const std::filesystem::path path = logbook_path(folder);
  const std::string text = adif_record(record);
  bool ok = false;
  int cause = 0;
  // Two tries: a file that another writer created between the look and the
  // write is then appended to without a second header.
  for (int attempt = 0; attempt < 2 && !ok; ++attempt) {
    struct stat st {};
    // A file that cannot be stat-ed or holds no bytes gets the header, stamped with nowUtc rather
    // than the contact's time.
    const bool fresh = ::stat(path.c_str(), &st) != 0 || st.st_size == 0;
    // Zeroed so a failure that sets no errno leaves cause 0 and the message without a reason.
    errno = 0;
    ok = append_whole(path, fresh ? adif_header(nowUtc) : std::string(), text, true);
    cause = errno;
    // Only EEXIST earns the second try, which looks at the file again; any other failure ends the
    // loop.
    if (!ok && cause != EEXIST) break;
  }
  if (!ok) {
    error = "cannot write the logbook " + path.string();
    if (cause != 0) error += std::string(": ") + std::strerror(cause);
  }
  return ok;
}

}  // namespace quorvel
