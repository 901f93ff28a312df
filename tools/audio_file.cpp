#include "tools/audio_file.h"

#include <sndfile.h>
#include <soxr.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <type_traits>

namespace quorvel {

namespace {

constexpr double kTargetRate = 12000.0;
constexpr sf_count_t kChunkFrames = 8192;

struct SndfileCloser {
  void operator()(SNDFILE* f) const { sf_close(f); }
};
struct SoxrDeleter {
  void operator()(soxr_t s) const { soxr_delete(s); }
};

// libsndfile opens a WAV or AIFF file whose data chunk is cut short and
// reads what is there; its log then notes the declared size with
// "(should be N)". A declared size of 0x7FFF0000 or more is the "length
// unknown" mark of streamed recordings, not a cut file.
bool data_chunk_cut_short(SNDFILE* file) {
  std::string log(16384, '\0');
  sf_command(file, SFC_GET_LOG_INFO, log.data(), static_cast<int>(log.size()));
  log.resize(log.find('\0'));
  std::size_t pos = 0;
  while (pos < log.size()) {
    std::size_t end = log.find('\n', pos);
    if (end == std::string::npos) end = log.size();
    const std::string line = log.substr(pos, end - pos);
    pos = end + 1;
    unsigned long long declared = 0, actual = 0;
    if (line.rfind("data", 0) == 0 &&
        std::sscanf(line.c_str(), "data : %llu (should be %llu)", &declared, &actual) == 2)
      return declared < 0x7FFF0000ULL && declared > actual;
  }
  return false;
}

}  // namespace

std::string read_audio_mono_12k(const std::string& path, std::vector<float>& out) {
  out.clear();
  SF_INFO info{};
  std::unique_ptr<SNDFILE, SndfileCloser> file(sf_open(path.c_str(), SFM_READ, &info));
  if (!file) return path + ": cannot read as audio (" + sf_strerror(nullptr) + ")";
  if (info.channels < 1 || info.samplerate < 1) return path + ": no audio channels";
  if (data_chunk_cut_short(file.get())) return path + ": truncated audio file (the data ends early)";

  std::unique_ptr<std::remove_pointer_t<soxr_t>, SoxrDeleter> resampler;
  if (info.samplerate != static_cast<int>(kTargetRate)) {
    // soxr's defaults: interleaved float in and out, high quality.
    soxr_error_t err = nullptr;
    resampler.reset(soxr_create(info.samplerate, kTargetRate, 1, &err, nullptr, nullptr, nullptr));
    if (!resampler || err) return path + ": cannot resample from " + std::to_string(info.samplerate) + " Hz";
  }
  const double ratio = kTargetRate / info.samplerate;
  if (info.frames > 0) out.reserve(static_cast<std::size_t>(static_cast<double>(info.frames) * ratio) + 64);

  const auto channels = static_cast<std::size_t>(info.channels);
  std::vector<float> interleaved(static_cast<std::size_t>(kChunkFrames) * channels);
  std::vector<float> mono(static_cast<std::size_t>(kChunkFrames));
  std::vector<float> resampled(static_cast<std::size_t>(kChunkFrames * ratio) + 256);
  sf_count_t total = 0;

  // Runs one chunk (or, with null input, the end of the stream) through the
  // resampler into `out`.
  auto resample = [&](const float* in, std::size_t count) -> bool {
    std::size_t consumed = 0;
    for (;;) {
      std::size_t done = 0, made = 0;
      const soxr_error_t err = soxr_process(resampler.get(), in ? in + consumed : nullptr, in ? count - consumed : 0,
                                            &done, resampled.data(), resampled.size(), &made);
      if (err) return false;
      consumed += done;
      out.insert(out.end(), resampled.begin(), resampled.begin() + static_cast<std::ptrdiff_t>(made));
      if (in ? consumed >= count && made < resampled.size() : made == 0) return true;
    }
  };

  for (;;) {
    const sf_count_t got = sf_readf_float(file.get(), interleaved.data(), kChunkFrames);
    if (got <= 0) break;
    total += got;
    for (sf_count_t i = 0; i < got; ++i) {
      const float x = interleaved[static_cast<std::size_t>(i) * channels];
      mono[static_cast<std::size_t>(i)] = std::isfinite(x) ? x : 0.0f;
    }
    if (resampler) {
      if (!resample(mono.data(), static_cast<std::size_t>(got))) {
        out.clear();
        return path + ": resampling failed";
      }
    } else {
      out.insert(out.end(), mono.begin(), mono.begin() + got);
    }
  }
  if (sf_error(file.get()) != SF_ERR_NO_ERROR) {
    out.clear();
    return path + ": read error (" + sf_strerror(file.get()) + ")";
  }
  if (info.frames > 0 && total < info.frames) {
    out.clear();
    return path + ": truncated audio file (" + std::to_string(total) + " of " + std::to_string(info.frames) +
           " frames)";
  }
  if (resampler && !resample(nullptr, 0)) {
    out.clear();
    return path + ": resampling failed";
  }
  return {};
}

}  // namespace quorvel
