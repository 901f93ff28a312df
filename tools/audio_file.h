// Reading audio files for the receiver: any file libsndfile reads (WAV, FLAC,
// OGG, ...), any channel count and sample rate.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace quorvel {

// Sample rates below this are refused: no sound card records at them, and a
// tiny file declaring 1 Hz would turn into hours of audio at 12000 Hz.
inline constexpr int kLowestFileRate = 1000;

// Receives the next piece of the recording: mono samples at 12000 Hz.
using AudioSink = std::function<void(const float* samples, std::size_t count)>;

// Streams the first channel of the audio file at `path` to `sink` in pieces,
// resampled to 12000 Hz when the file has another rate. Samples that are not
// finite become 0. Memory stays the same whatever the length of the file.
// Returns an empty string on success, else a one-line error: a missing,
// unreadable or non-audio file, a rate below kLowestFileRate, or a file cut
// short. Most cut files are found before the first piece is handed on; some
// (compressed formats) only when the reading stops early, after the pieces
// read so far.
std::string stream_audio_mono_12k(const std::string& path, const AudioSink& sink);

// The whole file at once (stream_audio_mono_12k into `out`); `out` is empty
// on error.
std::string read_audio_mono_12k(const std::string& path, std::vector<float>& out);

}  // namespace quorvel
