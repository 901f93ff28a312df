// The logbook: a finished contact as an ADIF 3.1 record, appended to
// "Logbook.adi" in the station's data folder, the file every logger on the
// desktop can import (CQRLOG, Log4OM, WaveLogGate, GridTracker's own log).
//
// ADIF fields are "<NAME:LENGTH>DATA" where LENGTH counts the bytes of DATA.
// The file is UTF-8, so a name with accented letters counts its bytes, not
// its letters, and a reader that trusts the lengths takes a "<", a ">" or a
// line break inside a name or comment as data: no received text can end a
// field early or start a field of its own.
//
// Plain functions on values; no threads, no Qt.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quorvel {

inline constexpr const char* kLogbookFileName = "Logbook.adi";
inline constexpr const char* kAdifVersion = "3.1.4";
inline constexpr const char* kLogProgramId = "QUORVEL";
inline constexpr const char* kLogProgramVersion = "0.22";
// The longest text a free field (name, QTH, comment) may hold, in bytes.
inline constexpr std::size_t kQsoTextMax = 1000;

// One contact, every text UTF-8.
struct QsoRecord {
  std::string call;          // the other station
  std::int64_t timeOn = 0;   // seconds since the epoch (UTC)
  std::int64_t timeOff = 0;  // at or after timeOn
  std::optional<double> frequencyMhz;  // the dial frequency; none: no FREQ and no BAND
  std::string mode = "MFSK";
  std::string submode;  // empty: no SUBMODE field
  std::string rstSent = "599";
  std::string rstReceived = "599";
  std::string name, qth, grid, comment;
  std::string stationCallsign;  // this station; written only when it is a callsign
  bool operator==(const QsoRecord&) const = default;
};

// A callsign as logs keep them: up to three parts of letters and digits
// joined by "/" ("DL1ABC", "EA8/DL1ABC/P"), the longest of them holding a
// letter and a digit; 3 to 20 characters. Any case.
bool is_callsign(std::string_view text);
// A Maidenhead locator of 2, 4, 6 or 8 characters ("JO", "JO62", "JO62qm",
// "JO62qm45"), any case.
bool is_grid_locator(std::string_view text);
// An ADIF mode or submode name: 1 to 20 letters, digits and "-".
bool is_adif_mode_name(std::string_view text);

// The ADIF band of a frequency in MHz ("40m", "70cm"); empty when the
// frequency lies in no band ADIF knows.
std::string adif_band(double frequencyMhz);
// The frequency as FREQ is written: MHz, at least three decimals, no
// trailing zeros beyond them ("7.044", "14.0785").
std::string adif_frequency(double frequencyMhz);

// The record with its texts tidied (calls, grid and modes in upper case,
// the grid's third pair in lower case, blanks around texts removed).
QsoRecord normalized_qso(QsoRecord record);
// Empty when the record can be logged; otherwise one line naming the value
// that cannot ("\"D1\" is not a callsign", "the frequency 7044 MHz is in no
// amateur band").
std::string qso_problem(const QsoRecord& record);

// One field, "<NAME:LENGTH>DATA" followed by a blank; nothing when `data` is
// empty.
std::string adif_field(std::string_view name, std::string_view data);
// The header of a new file: a line of text, ADIF_VER, CREATED_TIMESTAMP,
// PROGRAMID, PROGRAMVERSION and <EOH>. `createdUtc` in seconds since the epoch.
std::string adif_header(std::int64_t createdUtc);
// The record as it is written: CALL, QSO_DATE, TIME_ON, QSO_DATE_OFF,
// TIME_OFF, FREQ, BAND, MODE, SUBMODE, RST_SENT, RST_RCVD, NAME, QTH,
// GRIDSQUARE, COMMENT, STATION_CALLSIGN (empty ones left out), then <EOR>
// and a line break. The record must be normalized and free of problems.
std::string adif_record(const QsoRecord& record);

// "YYYYMMDD" and "HHMMSS" of a UTC time in seconds since the epoch.
std::string adif_date(std::int64_t utc);
std::string adif_time(std::int64_t utc);

std::filesystem::path logbook_path(const std::filesystem::path& folder);

// Appends `record` to the logbook in `folder` (the header first when the
// file is new or empty), whole or not at all, and waits until it is on the
// disk. A record with a problem is refused. False with `error` one line for
// the operator when nothing was written; an earlier record is never touched.
bool append_to_logbook(const std::filesystem::path& folder, const QsoRecord& record, std::int64_t nowUtc,
                       std::string& error);

}  // namespace quorvel
