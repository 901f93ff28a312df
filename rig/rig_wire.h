// What the program and its rig-control helper (quorvel-rig, rig_helper.h)
// say to each other over their socket: messages of byte-string fields.
//
// A message is the length of the rest (4 bytes, little-endian), then its
// fields, each a length (4 bytes, little-endian) and its bytes. The first
// field names the request or the answer. A message longer than
// kRigMessageMax, or whose fields do not add up, is damaged: whoever reads
// it ends the conversation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "rig/hamlib_settings.h"
#include "rig/serial_line.h"

namespace quorvel::rigwire {

using Fields = std::vector<std::string>;

inline constexpr std::size_t kRigMessageMax = 1u << 20;

// Requests of a helper that keeps the connection (answers in brackets).
inline constexpr const char* kOpenSerial = "open-serial";  // SerialSettings -> ok NOTE | fail
inline constexpr const char* kOpenHamlib = "open-hamlib";  // HamlibSettings -> ok | fail ERROR
inline constexpr const char* kWrite = "write";             // BYTES -> ok | fail
inline constexpr const char* kDtr = "dtr";                 // 1|0 -> done | unsupported | failed
inline constexpr const char* kRts = "rts";                 // 1|0 -> done | unsupported | failed
inline constexpr const char* kReleaseCommand = "release-command";  // BYTES -> ok
inline constexpr const char* kPtt = "ptt";                 // 1|0 -> ok | fail ERROR
inline constexpr const char* kClose = "close";             // -> ok LAST-ERROR; then the helper ends
// The one request of a helper started to release a radio and end.
inline constexpr const char* kReleaseSerial = "release-serial";  // SerialSettings BYTES
inline constexpr const char* kReleaseHamlib = "release-hamlib";  // HamlibSettings
// What a helper writes on its dial channel (its standard output, when that
// is a socket), unasked, one message per packet.
inline constexpr const char* kDial = "dial";  // HZ MODE: the radio's dial frequency in Hz and its mode
inline constexpr const char* kOk = "ok";
inline constexpr const char* kFail = "fail";

std::string encode(const Fields& fields);

enum class Take { Incomplete, Whole, Damaged };
// Takes the first whole message off the front of `buffer` into `fields`.
Take take(std::string& buffer, Fields& fields);

// Settings as fields, appended to `out`; and back from `in` at `at`
// (advanced past them). False when the fields are missing or malformed.
void put(Fields& out, const SerialSettings& s);
void put(Fields& out, const HamlibSettings& s);
bool get(const Fields& in, std::size_t& at, SerialSettings& s);
bool get(const Fields& in, std::size_t& at, HamlibSettings& s);

}  // namespace quorvel::rigwire
