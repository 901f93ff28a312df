// The audio-file reader as the tools use it: any bytes as a file (WAV, AU,
// AIFF, FLAC, ... whatever libsndfile makes of them). The reader either
// refuses the file with one line or hands on finite samples, in pieces of a
// bounded size; a refusal after some pieces is allowed only for files cut
// short.
#include <cmath>
#include <fstream>
#include <string>

#include "tests/fuzz/fuzz_support.h"
#include "tools/audio_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quorvel;
  static fuzz::ScratchFolder folder("quorvel_fuzz_audio");
  const std::string path = (folder.path() / "input").string();
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  std::size_t total = 0;
  const std::string error = stream_audio_mono_12k(path, [&](const float* samples, std::size_t count) {
    FUZZ_CHECK(count > 0 && count <= (1u << 20));
    for (std::size_t i = 0; i < count; ++i) FUZZ_CHECK(std::isfinite(samples[i]));
    total += count;
  });
  FUZZ_CHECK(error.find('\n') == std::string::npos);
  std::vector<float> whole;
  const std::string again = read_audio_mono_12k(path, whole);
  FUZZ_CHECK(again == error);
  if (error.empty()) FUZZ_CHECK(whole.size() == total);
  return 0;
}
