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
