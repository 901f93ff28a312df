// The CallCheck: CRC-8 with polynomial 0x07, initial value 0, no reflection,
// no final XOR, computed through a 256-entry table.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace quorvel {

using Crc8Table = std::array<std::uint8_t, 256>;

// Entry i is i shifted left eight times, each shift followed by an XOR with
// 0x07 when the top bit was set before it.
Crc8Table build_crc8_table();
// The CRC-8 of the bytes of `text`.
std::uint8_t call_check(std::string_view text);
// The CallCheck written as two lower-case hexadecimal digits ("%02x").
std::string call_check_text(std::string_view text);

}  // namespace quorvel
