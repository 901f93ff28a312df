#include "logbook/logger_messages.h"

#include <cmath>
#include <limits>

namespace quorvel {

namespace {

constexpr std::int64_t kSecondsPerDay = 86400;
constexpr std::int64_t kJulianDayOfEpoch = 2440588;
// Frequency tolerance and T/R period: "does not apply".
constexpr std::uint32_t kNotApplicable = std::numeric_limits<std::uint32_t>::max();
// Where the lowest tone of the signal lies in the audio passband.
constexpr std::uint32_t kAudioOffsetHz = 1000;

DataStreamWriter start(LoggerMessage type, std::string_view id) {
  DataStreamWriter w;
  w.u32(kLoggerMagic);
  w.u32(kLoggerSchema);
  w.u32(static_cast<std::uint32_t>(type));
  w.utf8(id);
  return w;
}

std::int64_t floor_div(std::int64_t a, std::int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

}  // namespace

void DataStreamWriter::u32(std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) u8(static_cast<std::uint8_t>(v >> shift));
}

void DataStreamWriter::u64(std::uint64_t v) {
  for (int shift = 56; shift >= 0; shift -= 8) u8(static_cast<std::uint8_t>(v >> shift));
}

void DataStreamWriter::utf8(std::string_view text) {
  u32(static_cast<std::uint32_t>(text.size()));
  bytes_.append(text);
}

void DataStreamWriter::date_time_utc(std::int64_t utc) {
  const std::int64_t day = floor_div(utc, kSecondsPerDay);
  i64(kJulianDayOfEpoch + day);
  u32(static_cast<std::uint32_t>((utc - day * kSecondsPerDay) * 1000));
  u8(1);  // Qt::UTC
}

std::int64_t julian_day(std::int64_t utc) { return kJulianDayOfEpoch + floor_div(utc, kSecondsPerDay); }

std::uint64_t frequency_hz(const std::optional<double>& mhz) {
  if (!mhz || !std::isfinite(*mhz) || *mhz <= 0) return 0;
  return static_cast<std::uint64_t>(std::llround(*mhz * 1e6));
}

std::string heartbeat_message(std::string_view id, std::string_view version, std::string_view revision) {
  DataStreamWriter w = start(LoggerMessage::Heartbeat, id);
  w.u32(kLoggerSchema);  // the highest schema this sender speaks
  w.utf8(version);
  w.utf8(revision);
  return w.bytes();
}

std::string status_message(std::string_view id, const LoggerStatus& s) {
  DataStreamWriter w = start(LoggerMessage::Status, id);
  w.u64(frequency_hz(s.dialFrequencyMhz));
  w.utf8(s.mode);
  w.utf8(s.dxCall);
  w.utf8("");  // report
  w.utf8(s.mode);  // TX mode
  w.boolean(s.txEnabled);
  w.boolean(s.transmitting);
  w.boolean(false);  // decoding: a continuous receiver has no decoding period
  w.u32(kAudioOffsetHz);  // RX audio offset
  w.u32(kAudioOffsetHz);  // TX audio offset
  w.utf8(s.deCall);
  w.utf8("");  // DE grid
  w.utf8("");  // DX grid
  w.boolean(false);  // TX watchdog
  w.utf8("");  // submode
  w.boolean(false);  // fast mode
  w.u8(0);  // special operation: none
  w.u32(kNotApplicable);  // frequency tolerance
  w.u32(kNotApplicable);  // T/R period
  w.utf8("");  // configuration name
  w.utf8("");  // TX message
  return w.bytes();
}

std::string qso_logged_message(std::string_view id, const QsoRecord& r) {
  DataStreamWriter w = start(LoggerMessage::QsoLogged, id);
  w.date_time_utc(r.timeOff);
  w.utf8(r.call);
  w.utf8(r.grid);
  w.u64(frequency_hz(r.frequencyMhz));
  // The most precise name the operator's logger was given.
  w.utf8(r.submode.empty() ? r.mode : r.submode);
  w.utf8(r.rstSent);
  w.utf8(r.rstReceived);
  w.utf8("");  // TX power
  w.utf8(r.comment);
  w.utf8(r.name);
  w.date_time_utc(r.timeOn);
  w.utf8("");  // operator call
  w.utf8(is_callsign(r.stationCallsign) ? r.stationCallsign : std::string());
  w.utf8("");  // my grid
  w.utf8("");  // exchange sent
  w.utf8("");  // exchange received
  w.utf8("");  // propagation mode
  return w.bytes();
}

std::string close_message(std::string_view id) { return start(LoggerMessage::Close, id).bytes(); }

std::string logged_adif_message(std::string_view id, std::string_view adif) {
  DataStreamWriter w = start(LoggerMessage::LoggedAdif, id);
  w.utf8(adif);
  return w.bytes();
}

std::string logged_adif_text(const QsoRecord& record) {
  std::string out = "\n";
  out += adif_field("ADIF_VER", kAdifVersion) + "\n";
  out += adif_field("PROGRAMID", kLogProgramId) + "\n";
  out += "<EOH>\n";
  out += adif_record(record);
  return out;
}

}  // namespace quorvel
