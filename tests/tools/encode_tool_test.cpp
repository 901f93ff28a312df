#include <gtest/gtest.h>
#include <sndfile.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/encode.h"
#include "modem/text_codec.h"
#include "tests/support/tool_run.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;

ToolRun run(const std::string& args) {
  const fs::path dir = fs::temp_directory_path() / ("jvk_encode_run_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  ToolRun r = run_jvkmodem(args, dir);
  fs::remove_all(dir);
  return r;
}

std::vector<float> read_wav(const fs::path& p, SF_INFO& info) {
  info = {};
  SNDFILE* f = sf_open(p.c_str(), SFM_READ, &info);
  if (!f) return {};
  std::vector<float> v(static_cast<std::size_t>(info.frames));
  sf_read_float(f, v.data(), info.frames);
  sf_close(f);
  return v;
}

class EncodeTool : public ::testing::Test {
 protected:
  fs::path dir = fs::temp_directory_path() / ("jvk_encode_" + std::to_string(::getpid()));
  void SetUp() override { fs::create_directories(dir); }
  void TearDown() override { fs::remove_all(dir); }
};

TEST_F(EncodeTool, WritesTheGeneratorsSamplesAtEverySpeed) {
  struct Case {
    const char* speed;
    float factor;
    const char* header;
  };
  const Case cases[] = {{"6", 1.0f, ""}, {"4.5", 1.5f, ""}, {"3", 2.0f, "g4abc"}, {"2", 3.0f, "dl1xyz/p"}};
  for (const auto& c : cases) {
    const fs::path out = dir / "out.wav";
    std::string args = std::string("encode --speed ") + c.speed + " -o " + out.string();
    if (*c.header) args += std::string(" --header ") + c.header;
    ASSERT_EQ(run(args + " 'Grüße ±1'").status, 0) << c.speed;
    SF_INFO info;
    const auto got = read_wav(out, info);
    EXPECT_EQ(info.samplerate, 12000);
    EXPECT_EQ(info.channels, 1);
    EXPECT_EQ(info.format, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    std::string text = utf8_to_cp1252("Grüße ±1");
    if (*c.header) text = frame_active_sentence(c.header, text);
    EXPECT_EQ(got, encode_samples(text, c.factor)) << c.speed;
  }
}

TEST_F(EncodeTool, SingleCharacterLengthStdinAndStdout) {
  const fs::path a = dir / "a.wav";
  ASSERT_EQ(run("encode --speed 6 -o " + a.string() + " A").status, 0);
  SF_INFO info;
  EXPECT_EQ(read_wav(a, info).size(), 6145u);
  const fs::path b = dir / "b.wav";
  ASSERT_EQ(std::system(("printf A | " + std::string(JVKMODEM_PATH) + " encode -o - > " + b.string()).c_str()), 0);
  EXPECT_EQ(read_wav(b, info), read_wav(a, info));
}

// The bytes libsndfile writes for `samples` in one call: what the encoder
// wrote before it streamed.
std::string whole_write(const fs::path& p, const std::vector<float>& samples) {
  SF_INFO info{};
  info.samplerate = 12000;
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
  SNDFILE* f = sf_open(p.c_str(), SFM_WRITE, &info);
  if (!f) return {};
  sf_write_float(f, samples.data(), static_cast<sf_count_t>(samples.size()));
  sf_close(f);
  return read_file(p);
}

// The PEAK chunk holds the second it was written: the only bytes that may
// differ between two writes of the same samples.
std::string without_timestamp(std::string bytes) {
  const std::size_t peak = bytes.find("PEAK");
  if (peak != std::string::npos && peak < 100 && peak + 16 <= bytes.size()) bytes.replace(peak + 12, 4, 4, '\0');
  return bytes;
}

// Written piece by piece, to a file or into a pipe, the output is byte for
// byte what one whole write of the samples gives.
TEST_F(EncodeTool, StreamedOutputIsByteForByteOneWholeWrite) {
  struct Case {
    const char* speed;
    float factor;
    const char* text;
  };
  const Case cases[] = {{"6", 1.0f, "A"}, {"4.5", 1.5f, "the quick brown fox"}, {"2", 3.0f, "73"}};
  for (const auto& c : cases) {
    const std::string want = without_timestamp(whole_write(dir / "ref.wav", encode_samples(c.text, c.factor)));
    ASSERT_GT(want.size(), 100u);
    const fs::path file = dir / "file.wav", piped = dir / "piped.wav";
    ASSERT_EQ(run(std::string("encode --speed ") + c.speed + " -o " + file.string() + " '" + c.text + "'").status, 0);
    ASSERT_EQ(std::system((std::string(JVKMODEM_PATH) + " encode --speed " + c.speed + " -o - '" + c.text +
                           "' | cat > " + piped.string())
                              .c_str()),
              0);
    EXPECT_EQ(without_timestamp(read_file(file)), want) << c.speed;
    EXPECT_EQ(without_timestamp(read_file(piped)), want) << c.speed;
  }
}

// A long text needs no more memory than a short one: under an address-space
// limit that a whole-file encoder of this text exceeds, the streamed one
// finishes, into a file and into a device that cannot seek.
TEST_F(EncodeTool, LongTextUnderAMemoryLimit) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "a sanitizer reserves far more address space than the limit";
#endif
  std::string text;
  for (int i = 0; text.size() < 3000; ++i) text += "cq cq de g4abc " + std::to_string(i) + " ";
  const fs::path textFile = dir / "long.txt", out = dir / "long.wav";
  std::ofstream(textFile) << text;
  // About 39 MB of samples; the process itself needs less than 40 MB.
  ChildSetup setup;
  setup.addressSpaceLimit = 96ll << 20;
  setup.stdinFrom = textFile.string();
  for (const std::string& target : {out.string(), std::string("/dev/null")}) {
    const ToolRun r = run_jvkmodem_in_child({"encode", "-o", target}, setup);
    EXPECT_EQ(r.status, 0) << target << ": " << r.err;
  }
  SF_INFO info;
  EXPECT_EQ(read_wav(out, info).size(), encode_samples(text, 1.0f).size());
}

TEST(Framing, ActiveSentence) {
  // CRC-8 of "123456789" is 0xf4.
  EXPECT_EQ(frame_active_sentence("123456789", "hi"), std::string(" \n123456789:f4hi  \b  "));
}

TEST_F(EncodeTool, ErrorsGiveOneLineAndStatus2) {
  const ToolRun badSpeed = run("encode --speed 5 -o " + (dir / "x.wav").string() + " A");
  EXPECT_EQ(badSpeed.status, 2);
  EXPECT_NE(badSpeed.err.find("speed"), std::string::npos);
  EXPECT_EQ(std::count(badSpeed.err.begin(), badSpeed.err.end(), '\n'), 1);
  const ToolRun unwritable = run("encode -o /nonexistent/dir/x.wav A");
  EXPECT_EQ(unwritable.status, 2);
  EXPECT_EQ(std::count(unwritable.err.begin(), unwritable.err.end(), '\n'), 1);
  EXPECT_EQ(run("encode A").status, 2);  // -o is required
  EXPECT_EQ(run("nosuchcommand").status, 2);
}

}  // namespace
}  // namespace quorvel
