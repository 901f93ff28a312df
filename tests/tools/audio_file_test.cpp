// Reading recordings: a file cut short is refused in every format whose
// header says how long it is, complete files of the same formats are read
// whole, and rates no sound card records at are refused.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sndfile.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tools/audio_file.h"
#include "tests/support/tool_run.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

void spit(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }

class AudioFile : public ::testing::Test {
 protected:
  fs::path dir = fs::temp_directory_path() / ("jvk_audio_" + std::to_string(::getpid()));
  void SetUp() override { fs::create_directories(dir); }
  void TearDown() override { fs::remove_all(dir); }

  // A 1 kHz tone (the second channel silent) in `format`, four seconds
  // unless `frames` says otherwise.
  fs::path write(const std::string& name, int format, int rate, int channels, std::size_t frames = 0) {
    const fs::path p = dir / name;
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    SNDFILE* f = sf_open(p.c_str(), SFM_WRITE, &info);
    EXPECT_NE(f, nullptr) << name << ": " << sf_strerror(nullptr);
    if (!f) return p;
    if (frames == 0) frames = static_cast<std::size_t>(rate) * 4;
    std::vector<float> samples(frames * static_cast<std::size_t>(channels), 0.0f);
    for (std::size_t i = 0; i < frames; ++i)
      samples[i * static_cast<std::size_t>(channels)] =
          0.5f * static_cast<float>(std::sin(2 * M_PI * 1000.0 * i / rate));
    sf_writef_float(f, samples.data(), static_cast<sf_count_t>(frames));
    sf_close(f);
    return p;
  }
};

struct FormatCase {
  const char* name;
  int format;
  int rate;
  int channels;
};

// Every format libsndfile writes whose header declares the length of the
// audio. (PAF, PVF, IRCAM and XI declare none: a cut file of theirs is
// indistinguishable from a shorter one. CAF and HTK files cut short do not
// open at all.)
const FormatCase kFormats[] = {
    {"pcm.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 12000, 2},
    {"float.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 48000, 1},
    {"gsm.wav", SF_FORMAT_WAV | SF_FORMAT_GSM610, 8000, 1},
    {"ext.wav", SF_FORMAT_WAVEX | SF_FORMAT_PCM_24, 44100, 2},
    {"a.rf64", SF_FORMAT_RF64 | SF_FORMAT_PCM_16, 12000, 2},
    {"a.w64", SF_FORMAT_W64 | SF_FORMAT_PCM_16, 12000, 2},
    {"pcm.au", SF_FORMAT_AU | SF_FORMAT_PCM_16, 12000, 2},
    {"float.au", SF_FORMAT_AU | SF_FORMAT_FLOAT, 22050, 1},
    {"a.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 12000, 2},
    {"a.caf", SF_FORMAT_CAF | SF_FORMAT_PCM_16, 12000, 2},
    {"a.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 12000, 2},
    {"a.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 12000, 2},
    {"a.opus", SF_FORMAT_OGG | SF_FORMAT_OPUS, 48000, 1},
    {"a.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 12000, 1},
    {"a.voc", SF_FORMAT_VOC | SF_FORMAT_PCM_16, 12000, 1},
    {"a.svx", SF_FORMAT_SVX | SF_FORMAT_PCM_16, 12000, 1},
    {"a.mat4", SF_FORMAT_MAT4 | SF_FORMAT_PCM_16, 12000, 2},
    {"a.mat5", SF_FORMAT_MAT5 | SF_FORMAT_PCM_16, 12000, 2},
    {"a.avr", SF_FORMAT_AVR | SF_FORMAT_PCM_16, 12000, 2},
    {"a.wve", SF_FORMAT_WVE | SF_FORMAT_ALAW, 8000, 1},
    {"a.mpc2k", SF_FORMAT_MPC2K | SF_FORMAT_PCM_16, 12000, 2},
    {"a.nist", SF_FORMAT_NIST | SF_FORMAT_PCM_16, 12000, 2},
    {"a.sds", SF_FORMAT_SDS | SF_FORMAT_PCM_16, 12000, 1},
};

TEST_F(AudioFile, CutFilesAreRefusedInEveryFormatThatDeclaresItsLength) {
  for (const FormatCase& c : kFormats) {
    SCOPED_TRACE(c.name);
    const fs::path whole = write(c.name, c.format, c.rate, c.channels);
    std::vector<float> samples;
    ASSERT_EQ(read_audio_mono_12k(whole.string(), samples), "");
    EXPECT_NEAR(static_cast<double>(samples.size()), 48000.0, 1200.0);  // four seconds at 12000 Hz

    const std::string bytes = read_file(whole);
    for (const double kept : {0.6, 0.95}) {
      const fs::path cut = dir / ("cut_" + std::to_string(kept) + c.name);
      spit(cut, bytes.substr(0, static_cast<std::size_t>(static_cast<double>(bytes.size()) * kept)));
      const std::string err = read_audio_mono_12k(cut.string(), samples);
      EXPECT_NE(err, "") << "kept " << kept;
      EXPECT_TRUE(samples.empty());
    }
  }
}

// Files that are whole although their headers look odd: recorders that
// stream write "length unknown" (all ones) into the size fields, and some
// writers leave out the pad byte after an odd-sized data chunk.
TEST_F(AudioFile, WholeFilesWithOddHeadersAreRead) {
  struct Odd {
    const char* name;
    int format;
    std::size_t frames;
    std::function<void(std::string&)> edit;
  };
  const auto all_ones = [](std::vector<std::size_t> offsets) {
    return [offsets](std::string& bytes) {
      for (const std::size_t at : offsets) std::memset(bytes.data() + at, 0xFF, 4);
    };
  };
  const Odd cases[] = {
      {"streamed.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 48000, all_ones({4, 40})},
      {"streamed.au", SF_FORMAT_AU | SF_FORMAT_PCM_16, 48000, all_ones({8})},
      {"no_pad_byte.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 47999, [](std::string& bytes) { bytes.pop_back(); }},
  };
  for (const Odd& c : cases) {
    SCOPED_TRACE(c.name);
    std::string bytes = read_file(write(c.name, c.format, 12000, 1, c.frames));
    c.edit(bytes);
    spit(dir / c.name, bytes);
    std::vector<float> samples;
    EXPECT_EQ(read_audio_mono_12k((dir / c.name).string(), samples), "");
    EXPECT_EQ(samples.size(), c.frames);
  }
}

// A header may claim any rate. Below 1000 Hz no sound card records, and a
// few bytes at 1 Hz would become hours at 12000 Hz: refused. From 1000 Hz on
// the file is read, in buffers of a fixed size whatever the ratio.
TEST_F(AudioFile, RatesNoSoundCardRecordsAreRefused) {
  for (const int rate : {1, 999, 1000}) {
    SCOPED_TRACE(rate);
    for (const int format : {SF_FORMAT_AU | SF_FORMAT_PCM_16, SF_FORMAT_WAV | SF_FORMAT_FLOAT}) {
      const fs::path p =
          dir / ("rate" + std::to_string(rate) + ((format & SF_FORMAT_TYPEMASK) == SF_FORMAT_AU ? ".au" : ".wav"));
      SF_INFO info{};
      info.samplerate = rate;
      info.channels = 1;
      info.format = format;
      SNDFILE* f = sf_open(p.c_str(), SFM_WRITE, &info);
      ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
      const std::vector<float> samples(200, 0.25f);
      sf_write_float(f, samples.data(), 200);
      sf_close(f);

      std::vector<float> out;
      const std::string err = read_audio_mono_12k(p.string(), out);
      if (rate < 1000) {
        EXPECT_THAT(err, HasSubstr("sample rate of " + std::to_string(rate) + " Hz"));
        EXPECT_TRUE(out.empty());
      } else {
        EXPECT_EQ(err, "");
        EXPECT_NEAR(static_cast<double>(out.size()), 200 * 12.0, 2.0);
      }
    }
  }
}

// Samples near the largest float are finite in the file, but the resampler's
// filter overshoots them: what it hands on must still be finite, and the
// tone must survive (clipped, not zeroed).
TEST_F(AudioFile, LoudestSamplesStayFiniteThroughTheResampler) {
  const fs::path p = dir / "loud.wav";
  SF_INFO info{};
  info.samplerate = 48000;
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
  SNDFILE* f = sf_open(p.c_str(), SFM_WRITE, &info);
  ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
  std::vector<float> samples(4800);
  for (std::size_t i = 0; i < samples.size(); ++i)
    samples[i] = (i / 12) % 2 ? 3.4e38f : -3.4e38f;  // a 2 kHz square wave at full float scale
  sf_write_float(f, samples.data(), static_cast<sf_count_t>(samples.size()));
  sf_close(f);

  std::vector<float> out;
  ASSERT_EQ(read_audio_mono_12k(p.string(), out), "");
  ASSERT_NEAR(static_cast<double>(out.size()), 1200.0, 2.0);
  std::size_t loud = 0;
  for (float x : out) {
    ASSERT_TRUE(std::isfinite(x));
    if (std::fabs(x) > 1e38f) ++loud;
  }
  EXPECT_GT(loud, out.size() / 2);
}

}  // namespace
}  // namespace quorvel
