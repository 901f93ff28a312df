// Reading audio files for the receiver: any file libsndfile reads (WAV, FLAC,
// OGG, ...), any channel count and sample rate.
#pragma once

#include <string>
#include <vector>

namespace quorvel {

// Reads the first channel of the audio file at `path` into `out`, resampled
// to 12000 Hz when the file has another rate. Samples that are not finite
// become 0. Returns an empty string on success, else a one-line error (a
// missing, unreadable, non-audio or truncated file); `out` is then empty.
std::string read_audio_mono_12k(const std::string& path, std::vector<float>& out);

}  // namespace quorvel
