// Every jvkmodem command ends a bad command line with one line on standard
// error and status 2; integers are plain decimal numbers that fit.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tools/encode.h"
#include "tools/wav_io.h"
#include "tests/support/tool_run.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;

class CommandLine : public ::testing::Test {
 protected:
  fs::path dir = fs::temp_directory_path() / ("jvk_cli_" + std::to_string(::getpid()));
  std::string wav, out;
  void SetUp() override {
    fs::create_directories(dir);
    wav = (dir / "in.wav").string();
    out = (dir / "out.wav").string();
    ASSERT_EQ(write_wav_float(wav, encode_samples(" \nok?", 1.0f), 12000), "");
  }
  void TearDown() override { fs::remove_all(dir); }

  int run(const std::string& args, std::string& stdoutText, std::string& stderrText) {
    ToolRun r = run_jvkmodem(args, dir);
    stdoutText = std::move(r.out);
    stderrText = std::move(r.err);
    return r.status;
  }
};

TEST_F(CommandLine, BadValuesEndWithOneLineAndStatus2) {
  const std::string cases[] = {
      // Seeds: CLI11 alone reads -1 and numbers beyond 64 bits as the
      // largest seed, and 0x10 as 16.
      "channel " + wav + " -o " + out + " --seed -1",
      "channel " + wav + " -o " + out + " --seed 18446744073709551616",
      "channel " + wav + " -o " + out + " --seed 99999999999999999999999",
      "channel " + wav + " -o " + out + " --seed 0x10",
      "channel " + wav + " -o " + out + " --snr 1e400",
      "decode --squelch 0x10 " + wav,
      "decode --squelch 99999999999 " + wav,
      "decode --squelch ' 5' " + wav,
      "decode --hit-parade 4 " + wav,
      "decode " + (dir / "missing.wav").string(),
      "encode --speed 5 -o " + out + " x",
      "transmit --device 1e3 x",
      "receive --device 99999 --seconds nan",
      "receive --device 99999 --seconds -1",
      "receive --device 99999 --seconds inf",
      "sim " + (dir / "missing.json").string(),
      "nosuchcommand",
  };
  for (const std::string& args : cases) {
    std::string o, e;
    EXPECT_EQ(run(args, o, e), 2) << args;
    EXPECT_EQ(o, "") << args;
    EXPECT_EQ(std::count(e.begin(), e.end(), '\n'), 1) << args << ": " << e;
    EXPECT_EQ(e.rfind("jvkmodem", 0), 0u) << args << ": " << e;
  }
}

TEST_F(CommandLine, DecimalIntegersAsWritten) {
  std::string o, e;
  // The largest 64-bit seed is a seed like any other.
  EXPECT_EQ(run("channel " + wav + " -o " + out + " --seed 18446744073709551615 --snr 10", o, e), 0) << e;
  // A leading zero does not make an octal number: 0425 is the default 425
  // (octal 0425, 277, would close the squelch on this signal).
  std::string plain, leadingZero;
  ASSERT_EQ(run("decode --json " + wav, plain, e), 0) << e;
  ASSERT_EQ(run("decode --json --squelch 0425 " + wav, leadingZero, e), 0) << e;
  EXPECT_EQ(leadingZero, plain);
}

}  // namespace
}  // namespace quorvel
