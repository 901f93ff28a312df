// The 28/32 varicode: characters as one or two symbol values.
#pragma once

#include <array>
#include <cstdint>

namespace quorvel {

struct VaricodeEntry {
  std::uint8_t first;
  std::uint8_t second;  // 0 for a one-symbol character, else 29, 30 or 31
};

inline constexpr int kDecodeRows = 29;
inline constexpr int kDecodeColumns = 32;

// Encode direction, indexed by the Windows-1252 byte value.
extern const std::array<VaricodeEntry, 256> VaricodeTable;
// Decode direction, 29 rows x 32 columns, row-major: index 32 * row + column.
// An entry holds a character code, or -1 or 0 for no character.
extern const std::array<std::int32_t, kDecodeRows * kDecodeColumns> VaricodeDecodeTable;

}  // namespace quorvel
