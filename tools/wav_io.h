// Audio files through libsndfile.
#pragma once

#include <string>
#include <vector>

namespace quorvel {

// Writes mono 32-bit float WAV at `sampleRate` to `path` ("-" is standard
// output). Returns an empty string on success, else a one-line error.
std::string write_wav_float(const std::string& path, const std::vector<float>& samples, int sampleRate);

}  // namespace quorvel
