/*
 * Turns lists of fields into length-prefixed byte messages and back, and lays the two kinds of
 * settings out as fields in a fixed order. encode builds each message, and take peels whole
 * messages off the front of a receive buffer, leaving a partial tail for the next read. put and
 * get must list the settings' members in the same order, because get reads by position with a
 * cursor that each field advances.
 */
#include "rig/rig_wire.h"

#include <charconv>

namespace quorvel::rigwire {

namespace {

// The lowest byte goes first, so 6 becomes the bytes 06 00 00 00.
void put_u32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// No bounds check is made: callers make sure at + 4 does not pass the end of in.
std::uint32_t get_u32(const std::string& in, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(static_cast<unsigned char>(in[at + i])) << (8 * i);
  return v;
}

bool to_int(const std::string& text, int& value) {
  const char* end = text.data() + text.size();
  const auto [p, ec] = std::from_chars(text.data(), end, value);
  // The whole text must be a decimal number: "5x", " 5" and "+5" fail, "-5" passes, and a value
  // outside the int range fails through ec.
  return ec == std::errc() && p == end && !text.empty();
}

// The cursor moves past the field even when it is not a number, so after a false it no longer
// points at the field that failed.
bool get_int(const Fields& in, std::size_t& at, int& value) { return at < in.size() && to_int(in[at++], value); }

bool get_char(const Fields& in, std::size_t& at, char& value) {
  if (at >= in.size() || in[at].size() != 1) return false;
  value = in[at++][0];
  return true;
}

bool get_text(const Fields& in, std::size_t& at, std::string& value) {
  if (at >= in.size()) return false;
  value = in[at++];
  return true;
}

}  // namespace

// Example: {"ok"} gives the body 02 00 00 00 'o' 'k' (six bytes), and then the message 06 00 00 00
// followed by that body, ten bytes in all.
std::string encode(const Fields& fields) {
  std::string body;
  for (const std::string& f : fields) {
    put_u32(body, static_cast<std::uint32_t>(f.size()));
    body += f;
  }
  std::string out;
  out.reserve(body.size() + 4);
  put_u32(out, static_cast<std::uint32_t>(body.size()));
  return out + body;
}

Take take(std::string& buffer, Fields& fields) {
  if (buffer.size() < 4) return Take::Incomplete;
  const std::uint32_t length = get_u32(buffer, 0);
  if (length > kRigMessageMax) return Take::Damaged;
  // This cannot wrap, since the size is at least 4 here.
  if (buffer.size() - 4 < length) return Take::Incomplete;
  fields.clear();
  std::size_t at = 4;
  const std::size_t end = 4 + static_cast<std::size_t>(length);
  while (at < end) {
    if (end - at < 4) return Take::Damaged;
    const std::uint32_t n = get_u32(buffer, at);
    at += 4;
    if (n > end - at) return Take::Damaged;
    fields.emplace_back(buffer, at, n);
    at += n;
  }
  buffer.erase(0, end);
  // A zero-length message is taken off the buffer but still reported as damaged. On an earlier
  // Damaged the buffer is left as it was, and fields may hold part of the message.
  return fields.empty() ? Take::Damaged : Take::Whole;
}

void put(Fields& out, const SerialSettings& s) {
  out.push_back(s.portName);
  for (int v : {s.baudRate, s.dataBits, s.stopBits}) out.push_back(std::to_string(v));
  out.emplace_back(1, s.parity);
  out.emplace_back(1, s.flow);
  for (int v : {s.readTimeoutMs, s.writeTimeoutMs, s.inputBufferSize, s.outputBufferSize})
    out.push_back(std::to_string(v));
}

bool get(const Fields& in, std::size_t& at, SerialSettings& s) {
  return get_text(in, at, s.portName) && get_int(in, at, s.baudRate) && get_int(in, at, s.dataBits) &&
         get_int(in, at, s.stopBits) && get_char(in, at, s.parity) && get_char(in, at, s.flow) &&
         get_int(in, at, s.readTimeoutMs) && get_int(in, at, s.writeTimeoutMs) &&
         get_int(in, at, s.inputBufferSize) && get_int(in, at, s.outputBufferSize);
}

void put(Fields& out, const HamlibSettings& s) {
  out.emplace_back(s.route == HamlibRoute::Rigctld ? "rigctld" : "direct");
  out.push_back(std::to_string(s.model));
  out.push_back(s.device);
  out.push_back(std::to_string(s.speed));
  out.emplace_back(hamlib_ptt_name(s.ptt));
  out.push_back(s.pttDevice);
  out.push_back(s.host);
  out.push_back(std::to_string(s.port));
}

bool get(const Fields& in, std::size_t& at, HamlibSettings& s) {
  std::string route, ptt;
  if (!get_text(in, at, route) || (route != "direct" && route != "rigctld")) return false;
  s.route = route == "rigctld" ? HamlibRoute::Rigctld : HamlibRoute::Direct;
  return get_int(in, at, s.model) && get_text(in, at, s.device) && get_int(in, at, s.speed) &&
         get_text(in, at, ptt) && hamlib_ptt_from_name(ptt, s.ptt) && get_text(in, at, s.pttDevice) &&
         get_text(in, at, s.host) && get_int(in, at, s.port);
}

}  // namespace quorvel::rigwire
