/*
 * Converts between the Log QSO dialog's text fields and a QsoRecord. utc_text and parse_utc_text
 * turn seconds since the epoch into "YYYY-MM-DD HH:MM:SS" and back, and parse_frequency_text reads
 * the MHz field. qso_from_form uses these to build a record, then normalizes and checks it,
 * reporting the first field that fails.
 */
#include "logbook/qso_form.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace quorvel {

namespace {

// `count` digits at `pos`; false when they are not all digits.
bool digits(std::string_view text, std::size_t pos, std::size_t count, int& value) {
  // Reading past the end is refused up front, so a short text fails instead of indexing out of
  // range.
  if (pos + count > text.size()) return false;
  value = 0;
  for (std::size_t i = pos; i < pos + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    value = value * 10 + (text[i] - '0');
  }
  return true;
}

std::string trimmed(std::string_view text) {
  // Only spaces and tabs are trimmed; a text made of nothing else gives empty.
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const std::size_t last = text.find_last_not_of(" \t");
  return std::string(text.substr(first, last - first + 1));
}

}  // namespace

std::string utc_text(std::int64_t utc) {
  const auto t = static_cast<std::time_t>(utc);
  std::tm tm{};
  // gmtime_r fills the fields in UTC, whatever the local time zone.
  gmtime_r(&t, &tm);
  char text[80];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                tm.tm_hour, tm.tm_min, tm.tm_sec);
  return text;
}

bool parse_utc_text(std::string_view raw, std::int64_t& utc) {
  const std::string text = trimmed(raw);
  // 16 characters is the form without seconds, "2024-05-01 12:34", which leaves second at 0; 19
  // adds ":SS".
  if (text.size() != 16 && text.size() != 19) return false;
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  if (!digits(text, 0, 4, year) || text[4] != '-' || !digits(text, 5, 2, month) || text[7] != '-' ||
      !digits(text, 8, 2, day) || (text[10] != ' ' && text[10] != 'T') || !digits(text, 11, 2, hour) ||
      text[13] != ':' || !digits(text, 14, 2, minute))
    return false;
  if (text.size() == 19 && (text[16] != ':' || !digits(text, 17, 2, second))) return false;
  // Days up to 31 pass here whatever the month; timegm below catches days the month lacks.
  if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 59) return false;
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  // timegm reads the fields as UTC and normalizes tm in place, and the next check compares against
  // that result.
  const std::time_t t = timegm(&tm);
  // 31 February comes back as a day in March: refused.
  if (tm.tm_mday != day || tm.tm_mon != month - 1) return false;
  utc = static_cast<std::int64_t>(t);
  return true;
}

bool parse_frequency_text(std::string_view raw, std::optional<double>& mhz) {
  std::string text = trimmed(raw);
  if (text.empty()) {
    mhz.reset();
    return true;
  }
  // A decimal comma becomes a point, so "7,074" gives 7.074; no band check is made here.
  for (char& c : text)
    if (c == ',') c = '.';
  double v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(v)) return false;
  mhz = v;
  return true;
}

std::string band_of_frequency_text(std::string_view text) {
  std::optional<double> mhz;
  // An unreadable field and an empty field both give no band.
  if (!parse_frequency_text(text, mhz) || !mhz) return {};
  return adif_band(*mhz);
}

QsoForm qso_form(const QsoRecord& r) {
  QsoForm f;
  f.call = r.call;
  // The times always come back with seconds, which parse_utc_text accepts.
  f.timeOn = utc_text(r.timeOn);
  f.timeOff = utc_text(r.timeOff);
  if (r.frequencyMhz) f.frequency = adif_frequency(*r.frequencyMhz);
  f.mode = r.mode;
  f.submode = r.submode;
  f.rstSent = r.rstSent;
  f.rstReceived = r.rstReceived;
  f.name = r.name;
  f.qth = r.qth;
  f.grid = r.grid;
  f.comment = r.comment;
  return f;
}

bool qso_from_form(const QsoForm& f, const std::string& stationCallsign, QsoRecord& out, std::string& problem) {
  QsoRecord r;
  r.call = f.call;
  // Fields are checked in the order time on, time off, frequency; the first failure returns and
  // leaves out untouched.
  if (!parse_utc_text(f.timeOn, r.timeOn)) {
    problem = "the time on \"" + f.timeOn + "\" is not YYYY-MM-DD HH:MM:SS (UTC)";
    return false;
  }
  if (!parse_utc_text(f.timeOff, r.timeOff)) {
    problem = "the time off \"" + f.timeOff + "\" is not YYYY-MM-DD HH:MM:SS (UTC)";
    return false;
  }
  if (!parse_frequency_text(f.frequency, r.frequencyMhz)) {
    problem = "the frequency \"" + f.frequency + "\" is not a number of MHz";
    return false;
  }
  r.mode = f.mode;
  r.submode = f.submode;
  r.rstSent = f.rstSent;
  r.rstReceived = f.rstReceived;
  r.name = f.name;
  r.qth = f.qth;
  r.grid = f.grid;
  r.comment = f.comment;
  r.stationCallsign = stationCallsign;
  // qso_problem checks the normalized record, and out receives that record only when there is no
  // problem.
  r = normalized_qso(std::move(r));
  problem = qso_problem(r);
  if (!problem.empty()) return false;
  out = std::move(r);
  return true;
}

}  // namespace quorvel
