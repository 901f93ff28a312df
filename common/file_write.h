// Writing files so that a failure (a full disk, a read-only folder, a file
// size limit) never leaves a cut file behind.
#pragma once

#include <filesystem>
#include <string_view>

namespace quorvel {

// Writes `content` to `target` through a temporary file in the same folder
// that replaces the old file only once it is completely on disk. Returns
// false when it failed; the old file is then as it was and no temporary file
// is left.
bool replace_file(const std::filesystem::path& target, std::string_view content);

// Appends `content` and then `more` to `path` (created when missing) as one
// whole record: when not all of it can be written, the file is cut back to
// its old length (and removed again if this call created it), and false is
// returned. Anything but a regular file at the path (a FIFO, a device) is
// refused without waiting. With `sync` it returns only once the record (and
// a new file's name in its folder) is on the disk; a record that cannot be
// made durable is cut back like one that could not be written. On failure
// errno tells why.
bool append_whole(const std::filesystem::path& path, std::string_view content, std::string_view more = {},
                  bool sync = false);

}  // namespace quorvel
