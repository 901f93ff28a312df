// Conversions between UTF-8 and the Windows-1252 bytes the panes and the air
// use.
#pragma once

#include <string>
#include <string_view>

namespace quorvel {

// UTF-8 to Windows-1252. A character without a Windows-1252 code, or a
// malformed sequence, becomes '?'.
std::string utf8_to_cp1252(std::string_view utf8);
// Windows-1252 to UTF-8. The five codes 0x81, 0x8D, 0x8F, 0x90, 0x9D that
// Windows-1252 leaves undefined map to the C1 controls of the same value.
std::string cp1252_to_utf8(std::string_view bytes);

}  // namespace quorvel
