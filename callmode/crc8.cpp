/*
 * Computes the CallCheck as a table-driven CRC-8. The table is built once, each byte of the text
 * is folded in through one lookup, and call_check_text writes the result as two hex digits.
 */
#include "callmode/crc8.h"

#include <cstdio>

namespace quorvel {

Crc8Table build_crc8_table() {
  Crc8Table t{};
  for (int i = 0; i < 256; ++i) {
    unsigned v = static_cast<unsigned>(i);
    for (int bit = 0; bit < 8; ++bit) v = (v & 0x80u) ? ((v << 1) ^ 0x07u) & 0xFFu : (v << 1) & 0xFFu;
    t[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v);
  }
  return t;
}

std::uint8_t call_check(std::string_view text) {
  // Built on the first call only; later calls reuse it.
  static const Crc8Table table = build_crc8_table();
  std::uint8_t v = 0;
  for (char c : text) {
    if (c == '\0') break;  // the check covers a NUL-terminated text
    v = table[static_cast<std::uint8_t>(c) ^ v];
  }
  return v;
}

std::string call_check_text(std::string_view text) {
  char buf[3];
  // Three bytes hold two digits and the NUL, enough for any value up to 0xff.
  std::snprintf(buf, sizeof buf, "%02x", static_cast<unsigned>(call_check(text)));
  return buf;
}

}  // namespace quorvel
