// The messages loggers on the network listen for (GridTracker, JTAlert,
// Log4OM, CQRLOG, WaveLogGate): the UDP protocol of the weak-signal
// programs, one message per datagram, each written as Qt's QDataStream
// writes values (schema 2), here without Qt:
//
//   quint32 magic 0xADBCCBDA, quint32 schema 2, quint32 message type, then
//   the fields; first of all the sender's id.
//
//   integers     big-endian, of the width named (quint8 .. quint64)
//   bool         one byte, 0 or 1
//   text         quint32 byte count, then the UTF-8 bytes (the protocol
//                sends its strings as UTF-8 byte arrays)
//   date & time  qint64 julian day, quint32 milliseconds since midnight,
//                quint8 kind of time (1: UTC)
//
// Plain functions on values; no threads, no sockets.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "logbook/adif.h"

namespace quorvel {

inline constexpr std::uint32_t kLoggerMagic = 0xADBCCBDA;
inline constexpr std::uint32_t kLoggerSchema = 2;

enum class LoggerMessage : std::uint32_t {
  Heartbeat = 0,
  Status = 1,
  QsoLogged = 5,
  Close = 6,
  LoggedAdif = 12,
};

// What a Status message tells; a new one is sent whenever it changes.
struct LoggerStatus {
  std::optional<double> dialFrequencyMhz;  // none: 0 Hz
  std::string mode = "JVK";
  std::string dxCall;
  bool txEnabled = false;
  bool transmitting = false;
  std::string deCall;  // this station
  bool operator==(const LoggerStatus&) const = default;
};

// Writes values as QDataStream does.
class DataStreamWriter {
 public:
  void u8(std::uint8_t v) { bytes_.push_back(static_cast<char>(v)); }
  void boolean(bool v) { u8(v ? 1 : 0); }
  void u32(std::uint32_t v);
  void u64(std::uint64_t v);
  void i64(std::int64_t v) { u64(static_cast<std::uint64_t>(v)); }
  void utf8(std::string_view text);
  // A UTC date and time, `utc` in seconds since the epoch.
  void date_time_utc(std::int64_t utc);
  const std::string& bytes() const { return bytes_; }

 private:
  std::string bytes_;
};

// The julian day number of the UTC day holding `utc` (2440588 on 1 January
// 1970).
std::int64_t julian_day(std::int64_t utc);
// Hz of a dial frequency in MHz, rounded; 0 for none.
std::uint64_t frequency_hz(const std::optional<double>& mhz);

// The datagrams. `id` is the sender's id ("QUORVEL").
std::string heartbeat_message(std::string_view id, std::string_view version, std::string_view revision);
std::string status_message(std::string_view id, const LoggerStatus& status);
std::string qso_logged_message(std::string_view id, const QsoRecord& record);
std::string close_message(std::string_view id);
// `adif` is the text loggers read: a short header and the record.
std::string logged_adif_message(std::string_view id, std::string_view adif);
// The text of Logged ADIF: ADIF_VER, PROGRAMID, <EOH> and the record as it
// went into the file.
std::string logged_adif_text(const QsoRecord& record);

}  // namespace quorvel
