// The SetupFile "QUORVEv022_setup.txt": one value per line, then a fixed
// description block for the operator who edits it by hand. Every line ends
// with CR LF; when reading, CR LF and a lone LF both end a line.
//
// An unreadable file gives the fallback values, a file that cannot be
// written is left as it was (the new content goes to a temporary file in the
// same folder that is renamed over the old one only when it is complete).
// A file whose shape is wrong (a line added or lost, an over-long line, text
// where the empty lines or the description belong, CAT commands that are
// not commands) is damaged: what can be read is used, the CAT commands are
// left empty wherever they may have moved, a copy of the file is kept beside
// it before it is ever replaced, and the station says so once at start.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "station/setup_values.h"

namespace quorvel {

inline constexpr const char* kSetupFileName = "QUORVEv022_setup.txt";
// A damaged file is kept as "QUORVEv022_setup.txt.damaged" (then "-2", "-3"
// and so on when that name holds another file).
inline constexpr const char* kDamagedSuffix = ".damaged";

// What reading found wrong with the file's shape.
struct SetupFileCheck {
  bool damaged = false;     // rewriting the file would lose or move something
  bool catCleared = false;  // the CAT commands could not be trusted and were left empty
  std::string reason;       // the first fault found, for the operator
};

std::filesystem::path setup_file_path(const std::filesystem::path& folder);

// The values of a freshly written default file, and the values used when the
// file cannot be read (comPort 1, 9600 baud, "N", 8 data bits, 1 stop bit,
// everything else 0 or empty).
SetupValues default_setup_values();
SetupValues fallback_setup_values();

// If the SetupFile in `folder` can be opened for reading nothing happens;
// otherwise the default file is written. Returns true when a readable file
// exists afterwards.
bool ensure_setup_file(const std::filesystem::path& folder);

// Fills `values` from the file (and `check`, when given, with what is wrong
// with it). Returns false (and sets the fallback values) when the file
// cannot be read.
bool load_setup(const std::filesystem::path& folder, SetupValues& values, SetupFileCheck* check = nullptr);

// Keeps a copy of the SetupFile, byte for byte, beside it under a name that
// holds no other content (an existing copy of the same bytes is used).
// Returns the copy's path, empty when none could be made.
std::filesystem::path keep_damaged_copy(const std::filesystem::path& folder);

// The message the station shows once at start about a damaged file and its
// copy (an empty copy path: none could be made).
std::string damaged_setup_message(const SetupFileCheck& check, const std::filesystem::path& copy);
inline constexpr const char* kDamagedSetupCaption = "Settings file";

// Removes line breaks from the callsign (in `values`, as the file keeps it)
// and writes the file. Returns false when it could not be written; the old
// file is then untouched. A damaged file is replaced only after a copy of it
// was kept (keep_damaged_copy); when none can be made it stays as it is.
bool save_setup(const std::filesystem::path& folder, SetupValues& values);

// Removes every occurrence of `c` from `text`, closing the gaps.
void strip_char(std::string& text, char c);
// The same on a zero-terminated text.
void strip_char(char* text, char c);

// The parts above, on bytes instead of a file.
// Reads the first 16 lines of `content` into `values` and checks the shape.
SetupFileCheck parse_setup_text(std::string_view content, SetupValues& values);
// The complete file as written for `values` (texts written as they stand,
// without line breaks and limited to their capacities, so that the file always reads back line for line).
std::string format_setup_text(const SetupValues& values);

// The base-10 conversion of the integer lines: leading white space skipped,
// an optional sign, digits up to the first other character; no digits give
// 0; values beyond the 32-bit range are clamped to it.
std::int32_t parse_decimal(std::string_view text);

}  // namespace quorvel
