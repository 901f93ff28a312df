// Audio files through libsndfile.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace quorvel {

// Takes the next piece of samples; false when the writing has failed (the
// source then stops).
using SampleSink = std::function<bool(const float* samples, std::size_t count)>;
// Hands all samples, in order, to the sink in pieces of any size. It may be
// called twice (see write_wav_float) and must give the same samples each time.
using SampleSource = std::function<void(const SampleSink& put)>;

// Writes mono 32-bit float WAV at `sampleRate` to `path` ("-" is standard
// output) as the source produces it: memory stays the same whatever the
// length. A file is replaced whole through a temporary file beside it, so
// a failure leaves the old file (or none) in place. Standard output, a pipe
// or a device cannot seek back to complete the header: the source is then run
// once to learn the header and once more to send the samples after it.
// A sample that is not finite, a file beyond the 4 GiB a WAV file can
// describe, or a failed write is an error and leaves no file. Returns an
// empty string on success, else a one-line error.
std::string write_wav_float(const std::string& path, const SampleSource& source, int sampleRate);
std::string write_wav_float(const std::string& path, const std::vector<float>& samples, int sampleRate);

}  // namespace quorvel
