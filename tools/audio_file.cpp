#include "tools/audio_file.h"

#include <sndfile.h>
#include <soxr.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>
#include <memory>
#include <type_traits>

namespace quorvel {

namespace {

constexpr double kTargetRate = 12000.0;
// Samples (frames times channels) read at a time, whatever the channel count.
constexpr std::size_t kChunkSamples = 65536;
// Samples the resampler hands back at a time, whatever the ratio.
constexpr std::size_t kResampledChunk = 8192;
// The resampler's filter sums many samples: near the largest float those
// sums overflow and every later sample turns into NaN. It works on the
// samples scaled down by a power of two (exact for any sample a recording
// holds), and its output is scaled back.
constexpr float kResamplerScale = 1.0f / 1048576.0f;
constexpr float kResamplerScaleBack = 1048576.0f;
// A declared size of 0x7FFF0000 or more is the "length unknown" mark of
// streamed recordings, not the size of a cut file.
constexpr unsigned long long kUnknownLength = 0x7FFF0000ULL;

struct SndfileCloser {
  void operator()(SNDFILE* f) const { sf_close(f); }
};
struct SoxrDeleter {
  void operator()(soxr_t s) const { soxr_delete(s); }
};

bool contains_nocase(const std::string& line, const char* what) {
  const std::size_t n = std::strlen(what);
  if (line.size() < n) return false;
  for (std::size_t i = 0; i + n <= line.size(); ++i) {
    std::size_t k = 0;
    while (k < n && std::tolower(static_cast<unsigned char>(line[i + k])) == what[k]) ++k;
    if (k == n) return true;
  }
  return false;
}

// The number that ends just before `end` (spaces and "(" skipped), if any.
bool number_before(const std::string& line, std::size_t end, unsigned long long& out) {
  while (end > 0 && (line[end - 1] == ' ' || line[end - 1] == '(')) --end;
  std::size_t begin = end;
  while (begin > 0 && std::isdigit(static_cast<unsigned char>(line[begin - 1]))) --begin;
  if (begin == end || end - begin > 19) return false;
  out = std::stoull(line.substr(begin, end - begin));
  return true;
}

// Whether one line of libsndfile's log shows that the file holds less than
// its header declares. `frames` is the count to hold a declared frame count
// against (what libsndfile found, or what was read).
bool line_shows_cut(const std::string& line, sf_count_t frames) {
  // "data : 96000 (should be 57582)", "Data Size : 96000 (should be ...)",
  // "Data length 48000 should be 28787": a declared size above the real one.
  // One byte more is the pad byte some writers leave out after an odd
  // chunk: no audio is missing.
  if (const std::size_t at = line.find("should be"); at != std::string::npos) {
    unsigned long long declared = 0, actual = 0;
    if (number_before(line, at, declared) && std::sscanf(line.c_str() + at, "should be %llu", &actual) == 1 &&
        declared < kUnknownLength && declared > actual + 1)
      return true;
  }
  // "Calculated frame count 28779 does not match value from 'ds64' chunk of
  // 48000" (RF64): fewer frames than declared.
  if (const std::size_t at = line.find(" does not match "); at != std::string::npos) {
    unsigned long long calculated = 0, declared = 0;
    if (number_before(line, at, calculated) && number_before(line, line.find_last_not_of(". ") + 1, declared) &&
        declared > calculated)
      return true;
  }
  // The parsers' own words for a cut or damaged file (VOC, MAT4, GSM WAV,
  // SDS, Ogg, FLAC).
  for (const char* words : {"truncated", "short read", "ended unexpectedly"})
    if (contains_nocase(line, words)) return true;
  if (line.rfind("ERROR", 0) == 0) return true;
  // A frame count from the header ("Frames : 48000" of AIFF, AVR, MPC2K;
  // "Rows : 1    Cols : 48000" of MAT5) above what the file holds.
  for (const char* key : {"Frames", "Cols"}) {
    const std::size_t at = line.find(key);
    if (at == std::string::npos || (at > 0 && line[at - 1] != ' ')) continue;
    std::size_t p = line.find_first_not_of(' ', at + std::strlen(key));
    if (p == std::string::npos || line[p] != ':') continue;
    unsigned long long declared = 0;
    if (std::sscanf(line.c_str() + p + 1, " %llu", &declared) == 1 && frames >= 0 &&
        declared > static_cast<unsigned long long>(frames))
      return true;
  }
  return false;
}

bool log_shows_cut(SNDFILE* file, sf_count_t frames) {
  std::string log(16384, '\0');
  sf_command(file, SFC_GET_LOG_INFO, log.data(), static_cast<int>(log.size()));
  log.resize(log.find('\0'));
  std::size_t pos = 0;
  while (pos < log.size()) {
    std::size_t end = log.find('\n', pos);
    if (end == std::string::npos) end = log.size();
    if (line_shows_cut(log.substr(pos, end - pos), frames)) return true;
    pos = end + 1;
  }
  return false;
}

// NIST SPHERE headers declare "sample_count -i N"; libsndfile does not log it.
bool nist_declares_more(const std::string& path, sf_count_t frames) {
  std::ifstream in(path, std::ios::binary);
  std::string head(1024, '\0');
  in.read(head.data(), static_cast<std::streamsize>(head.size()));
  head.resize(static_cast<std::size_t>(in.gcount()));
  const std::size_t at = head.find("\nsample_count -i ");
  unsigned long long declared = 0;
  return at != std::string::npos && std::sscanf(head.c_str() + at, "\nsample_count -i %llu", &declared) == 1 &&
         declared > static_cast<unsigned long long>(frames);
}

bool frames_known(const SF_INFO& info) { return info.frames >= 0 && info.frames < SF_COUNT_MAX; }

}  // namespace

std::string stream_audio_mono_12k(const std::string& path, const AudioSink& sink) {
  SF_INFO info{};
  std::unique_ptr<SNDFILE, SndfileCloser> file(sf_open(path.c_str(), SFM_READ, &info));
  if (!file) return path + ": cannot read as audio (" + sf_strerror(nullptr) + ")";
  if (info.channels < 1) return path + ": no audio channels";
  if (info.samplerate < kLowestFileRate)
    return path + ": sample rate of " + std::to_string(info.samplerate) + " Hz (below " +
           std::to_string(kLowestFileRate) + " Hz no sound card records)";
  const std::string cut = path + ": truncated or damaged audio file (it ends before its header says)";
  const bool nist = (info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_NIST;
  const sf_count_t announced = frames_known(info) ? info.frames : -1;
  if (log_shows_cut(file.get(), announced) || (nist && announced >= 0 && nist_declares_more(path, announced)))
    return cut;

  std::unique_ptr<std::remove_pointer_t<soxr_t>, SoxrDeleter> resampler;
  if (info.samplerate != static_cast<int>(kTargetRate)) {
    // soxr's defaults: interleaved float in and out, high quality.
    soxr_error_t err = nullptr;
    resampler.reset(soxr_create(info.samplerate, kTargetRate, 1, &err, nullptr, nullptr, nullptr));
    if (!resampler || err) return path + ": cannot resample from " + std::to_string(info.samplerate) + " Hz";
  }

  // Every buffer has a fixed size: neither the channel count nor the rate
  // of the file decides how much memory is taken.
  const auto channels = static_cast<std::size_t>(info.channels);
  const std::size_t chunkFrames = std::max<std::size_t>(1, kChunkSamples / channels);
  std::vector<float> interleaved(chunkFrames * channels);
  std::vector<float> mono(chunkFrames);
  std::vector<float> resampled(kResampledChunk);
  sf_count_t total = 0;

  // Runs one chunk (or, with null input, the end of the stream) through the
  // resampler to the sink.
  auto resample = [&](const float* in, std::size_t count) -> bool {
    std::size_t consumed = 0;
    for (;;) {
      std::size_t done = 0, made = 0;
      const soxr_error_t err = soxr_process(resampler.get(), in ? in + consumed : nullptr, in ? count - consumed : 0,
                                            &done, resampled.data(), resampled.size(), &made);
      if (err) return false;
      consumed += done;
      // Back to the file's scale; samples near the largest float that the
      // filter's overshoot carries beyond it are clipped.
      for (std::size_t i = 0; i < made; ++i) {
        float& y = resampled[i];
        y = std::isfinite(y) ? y * kResamplerScaleBack : 0.0f;
        if (std::isinf(y)) y = std::copysign(std::numeric_limits<float>::max(), y);
      }
      if (made > 0) sink(resampled.data(), made);
      if (in ? consumed >= count && made < resampled.size() : made == 0) return true;
    }
  };

  for (;;) {
    const sf_count_t got = sf_readf_float(file.get(), interleaved.data(), static_cast<sf_count_t>(chunkFrames));
    if (got <= 0) break;
    total += got;
    for (sf_count_t i = 0; i < got; ++i) {
      const float x = interleaved[static_cast<std::size_t>(i) * channels];
      mono[static_cast<std::size_t>(i)] = std::isfinite(x) ? x : 0.0f;
    }
    if (resampler) {
      for (sf_count_t i = 0; i < got; ++i) mono[static_cast<std::size_t>(i)] *= kResamplerScale;
      if (!resample(mono.data(), static_cast<std::size_t>(got))) return path + ": resampling failed";
    } else {
      sink(mono.data(), static_cast<std::size_t>(got));
    }
  }
  if (sf_error(file.get()) != SF_ERR_NO_ERROR) return path + ": read error (" + sf_strerror(file.get()) + ")";
  // What the reading itself found: fewer frames than announced, or the
  // decoder's complaints about a stream that stops in the middle.
  if ((frames_known(info) && total < info.frames) || log_shows_cut(file.get(), total) ||
      (nist && nist_declares_more(path, total)))
    return cut;
  if (resampler && !resample(nullptr, 0)) return path + ": resampling failed";
  return {};
}

std::string read_audio_mono_12k(const std::string& path, std::vector<float>& out) {
  out.clear();
  std::string err =
      stream_audio_mono_12k(path, [&out](const float* s, std::size_t n) { out.insert(out.end(), s, s + n); });
  if (!err.empty()) out.clear();
  return err;
}

}  // namespace quorvel
