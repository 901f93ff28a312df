// jvkmodem decode: audio files of any rate and channel count back to text.
#include <gtest/gtest.h>
#include <sndfile.h>
#include <soxr.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "tools/audio_file.h"
#include "tools/decode.h"
#include "tools/encode.h"
#include "modem/text_codec.h"
#include "tests/support/tool_run.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;

class DecodeTool : public ::testing::Test {
 protected:
  fs::path dir = fs::temp_directory_path() / ("jvk_decode_" + std::to_string(::getpid()));
  void SetUp() override { fs::create_directories(dir); }
  void TearDown() override { fs::remove_all(dir); }

  ToolRun run(const std::string& args) { return run_jvkmodem(args, dir); }

  // Writes `left` (12000 Hz) resampled to `rate` as a two-channel file whose
  // second channel carries another signal.
  fs::path write_resampled(const std::string& name, const std::vector<float>& left, const std::vector<float>& right,
                           int rate, int format) {
    auto resample = [rate](const std::vector<float>& in) {
      std::vector<float> out(static_cast<std::size_t>(static_cast<double>(in.size()) * rate / 12000.0) + 16);
      std::size_t done = 0;
      // soxr's defaults: interleaved float in and out.
      EXPECT_EQ(soxr_oneshot(12000, rate, 1, in.data(), in.size(), nullptr, out.data(), out.size(), &done, nullptr,
                             nullptr, nullptr),
                nullptr);
      out.resize(done);
      return out;
    };
    const auto l = resample(left), r = resample(right);
    std::vector<float> stereo(2 * l.size());
    for (std::size_t i = 0; i < l.size(); ++i) {
      stereo[2 * i] = 0.5f * l[i];
      stereo[2 * i + 1] = i < r.size() ? 0.5f * r[i] : 0.0f;
    }
    const fs::path p = dir / name;
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = 2;
    info.format = format;
    SNDFILE* f = sf_open(p.c_str(), SFM_WRITE, &info);
    EXPECT_NE(f, nullptr) << sf_strerror(nullptr);
    if (f) {
      sf_writef_float(f, stereo.data(), static_cast<sf_count_t>(l.size()));
      sf_close(f);
    }
    return p;
  }
};

// Encoded text followed by a second of silence.
std::vector<float> transmission(const std::string& cp1252, float factor) {
  auto s = encode_samples(cp1252, factor);
  s.resize(s.size() + 12000, 0.0f);
  return s;
}

TEST_F(DecodeTool, ResampledStereoFilesDecodeTheFirstChannel) {
  const std::string sent = frame_active_sentence("dl1xyz", utf8_to_cp1252("Grad? 25° ±1 ×2 ÷3 £4 ok"));
  const std::string other = frame_active_sentence("g4abc", "something else entirely");
  // Every character but the last space of the postamble, as UTF-8.
  const std::string expected = cp1252_to_utf8(sent.substr(0, sent.size() - 1));
  struct Case {
    const char* name;
    int rate;
    int format;
    float factor;
  };
  const Case cases[] = {
      {"a.wav", 48000, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 1.0f},
      {"b.flac", 44100, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 1.5f},
      {"c.wav", 12000, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1.0f},
      {"d.ogg", 22050, SF_FORMAT_OGG | SF_FORMAT_VORBIS, 2.0f},
  };
  for (const Case& c : cases) {
    const fs::path p =
        write_resampled(c.name, transmission(sent, c.factor), transmission(other, c.factor), c.rate, c.format);
    const ToolRun r = run("decode " + p.string());
    EXPECT_EQ(r.status, 0) << c.name << ": " << r.err;
    EXPECT_EQ(r.out, expected) << c.name;
    std::vector<float> mono;
    EXPECT_EQ(read_audio_mono_12k(p.string(), mono), "");
    EXPECT_NEAR(static_cast<double>(mono.size()), static_cast<double>(transmission(sent, c.factor).size()), 2.0)
        << c.name;
  }
}

TEST_F(DecodeTool, SquelchAndAll) {
  const std::string sent = " \nsquelch test?";
  const fs::path p = dir / "s.wav";
  {
    const auto samples = transmission(sent, 1.0f);
    SF_INFO info{};
    info.samplerate = 12000;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* f = sf_open(p.c_str(), SFM_WRITE, &info);
    ASSERT_NE(f, nullptr);
    sf_writef_float(f, samples.data(), static_cast<sf_count_t>(samples.size()));
    sf_close(f);
  }
  // A squelch level no signal reaches: nothing printed, unless --all.
  EXPECT_EQ(run("decode --squelch 0 " + p.string()).out, "");
  EXPECT_EQ(run("decode --squelch 0 --all " + p.string()).out, sent);
  EXPECT_EQ(run("decode --agc fast --averaging slow --hit-parade 6 " + p.string()).status, 0);
  // The deep receiver hears the same text; it needs the speed.
  EXPECT_EQ(run("decode --receiver deep --all " + p.string()).out, sent);
  EXPECT_EQ(run("decode --receiver deep --speed 2 " + p.string()).status, 0);

  // One JSON object per line and character, squelch state included.
  const ToolRun r = run("decode --json --squelch 0 " + p.string());
  ASSERT_EQ(r.status, 0) << r.err;
  std::istringstream lines(r.out);
  std::string line, chars;
  double lastT = 0;
  int count = 0;
  while (std::getline(lines, line)) {
    const auto j = nlohmann::json::parse(line);
    ASSERT_TRUE(j.at("t").is_number());
    EXPECT_GT(j.at("t").get<double>(), lastT);
    lastT = j.at("t").get<double>();
    EXPECT_TRUE(j.at("signal_level").is_number_integer());
    EXPECT_TRUE(j.at("snr_reading").is_number());
    EXPECT_FALSE(j.at("squelch_open").get<bool>());
    chars += j.at("char").get<std::string>();
    ++count;
  }
  EXPECT_EQ(chars, sent);
  EXPECT_EQ(count, static_cast<int>(sent.size()));
  // The time is the end of the block that decided the character: the first
  // character cannot be decided before the second symbol (2049 + 2049 samples).
  EXPECT_GT(nlohmann::json::parse(r.out.substr(0, r.out.find('\n'))).at("t").get<double>(), 4098 / 12000.0);
}

TEST_F(DecodeTool, BadFilesGiveOneLineAndStatus2) {
  // A real WAV to cut short.
  const fs::path good =
      write_resampled("good.wav", transmission(" \nabc", 1.0f), {}, 12000, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
  const std::string bytes = read_file(good);
  auto write = [&](const std::string& name, const std::string& content) {
    std::ofstream(dir / name, std::ios::binary) << content;
    return (dir / name).string();
  };
  // The same recording as AU and RF64, cut in the middle of the data.
  auto cut = [&](const std::string& name, int format) {
    const std::string whole = read_file(write_resampled(name, transmission(" \nabc", 1.0f), {}, 12000, format));
    return write("cut_" + name, whole.substr(0, whole.size() / 2));
  };
  // A tiny file whose header claims a rate of 1 Hz: hours at 12000 Hz.
  auto one_hertz = [&](const std::string& name, int format) {
    SF_INFO info{};
    info.samplerate = 1;
    info.channels = 1;
    info.format = format;
    SNDFILE* f = sf_open((dir / name).c_str(), SFM_WRITE, &info);
    EXPECT_NE(f, nullptr) << sf_strerror(nullptr);
    const std::vector<float> samples(2000, 0.5f);
    sf_write_float(f, samples.data(), 2000);
    sf_close(f);
    return (dir / name).string();
  };
  const std::string cases[] = {
      write("text.wav", "this is not audio at all\n"),
      write("empty.wav", ""),
      write("cut_data.wav", bytes.substr(0, bytes.size() / 2)),
      write("cut_header.wav", bytes.substr(0, 30)),
      (dir / "missing.wav").string(),
      dir.string(),
      cut("a.au", SF_FORMAT_AU | SF_FORMAT_FLOAT),
      cut("a.rf64", SF_FORMAT_RF64 | SF_FORMAT_PCM_16),
      one_hertz("slow.au", SF_FORMAT_AU | SF_FORMAT_PCM_16),
      one_hertz("slow.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16),
  };
  for (const std::string& path : cases) {
    const ToolRun r = run("decode " + path);
    EXPECT_EQ(r.status, 2) << path;
    EXPECT_EQ(r.out, "") << path;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << path << ": " << r.err;
    EXPECT_EQ(r.err.rfind("jvkmodem decode: ", 0), 0u) << r.err;
  }
  EXPECT_EQ(run("decode --hit-parade 4 " + good.string()).status, 2);
  EXPECT_EQ(run("decode --agc medium " + good.string()).status, 2);
  EXPECT_EQ(run("decode --receiver other " + good.string()).status, 2);
  EXPECT_EQ(run("decode --receiver deep --speed 5 " + good.string()).status, 2);
}

// The receiver takes the recording piece by piece: whatever the sizes of the
// pieces, the characters, their times and levels are those of one pass over
// the whole.
TEST(StreamDecoder, PiecesOfAnySizeDecodeAsTheWhole) {
  std::vector<float> samples = transmission(frame_active_sentence("g4abc", "piece by piece"), 1.0f);
  for (std::size_t i = 0; i < samples.size(); ++i) samples[i] += 0.05f * static_cast<float>((i * 7919) % 101) / 101.0f;
  const std::vector<DecodedChar> whole = decode_samples(samples, DecodeOptions{});
  ASSERT_GT(whole.size(), 20u);
  std::vector<DecodedChar> pieces;
  StreamDecoder decoder(DecodeOptions{}, [&pieces](const DecodedChar& d) { pieces.push_back(d); });
  const std::size_t sizes[] = {1, 63, 65, 256, 1000, 8191, 3};
  for (std::size_t pos = 0, k = 0; pos < samples.size(); ++k) {
    const std::size_t n = std::min(sizes[k % std::size(sizes)], samples.size() - pos);
    decoder.feed(samples.data() + pos, n);
    pos += n;
  }
  ASSERT_EQ(pieces.size(), whole.size());
  for (std::size_t i = 0; i < whole.size(); ++i) {
    EXPECT_EQ(pieces[i].c, whole[i].c) << i;
    EXPECT_EQ(pieces[i].timeSeconds, whole[i].timeSeconds) << i;
    EXPECT_EQ(pieces[i].signalLevel, whole[i].signalLevel) << i;
    EXPECT_EQ(pieces[i].snrReading, whole[i].snrReading) << i;
  }
}

}  // namespace
}  // namespace quorvel
