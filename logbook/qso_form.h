// The "Log QSO" dialog's fields as the operator sees and types them, and
// their way to a record: times as "YYYY-MM-DD HH:MM:SS" in UTC (seconds may
// be left out), the frequency in MHz (a decimal comma is taken too; empty:
// none), every other field as it stands.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "logbook/adif.h"

namespace quorvel {

struct QsoForm {
  std::string call, timeOn, timeOff, frequency, mode, submode;
  std::string rstSent, rstReceived, name, qth, grid, comment;
  bool operator==(const QsoForm&) const = default;
};

// "2024-05-01 12:34:56" of a UTC time in seconds since the epoch.
std::string utc_text(std::int64_t utc);
// Back; false when `text` is no such date and time.
bool parse_utc_text(std::string_view text, std::int64_t& utc);
// A frequency field: empty gives none; false when it is not a number.
bool parse_frequency_text(std::string_view text, std::optional<double>& mhz);
// The band a frequency field names ("40m"), empty when none.
std::string band_of_frequency_text(std::string_view text);

QsoForm qso_form(const QsoRecord& record);
// The fields as a normalized record without problems (the station callsign
// is not a field: `stationCallsign` goes in as it is). False with `problem`
// one line naming the field when they are not.
bool qso_from_form(const QsoForm& form, const std::string& stationCallsign, QsoRecord& record, std::string& problem);

}  // namespace quorvel
