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
#include <vector>

#include "quorvel_version.h"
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
      "decode --squelch -1 " + wav,
      "decode --squelch 100001 " + wav,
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

// Every option that takes a number with a fraction refuses what is not a
// finite number, before any range check (NaN slips through a comparison):
// soak --minutes nan ran a whole day.
TEST_F(CommandLine, NonFiniteNumbersAreRefusedByEveryOption) {
  const std::vector<std::string> options[] = {
      {"channel", wav, "-o", out, "--snr"},
      {"channel", wav, "-o", out, "--snr", "10", "--bandwidth"},
      {"channel", wav, "-o", out, "--offset"},
      {"channel", wav, "-o", out, "--drift"},
      {"soak", "--hours"},
      {"soak", "--minutes"},
      {"soak", "--period-minutes"},
      {"soak", "--snr"},
      {"soak", "--max-growth-mb"},
      {"receive", "--device", "99999", "--seconds"},
  };
  ChildSetup setup;
  setup.tmpdir = dir;
  setup.seconds = 30;
  for (const auto& option : options) {
    for (const char* value : {"nan", "-nan", "inf", "-infinity", "1e400"}) {
      std::vector<std::string> args = option;
      args.push_back(value);
      const std::string name = option.front() + " " + option.back() + " " + value;
      const ToolRun r = run_jvkmodem_in_child(args, setup);
      EXPECT_FALSE(r.hung) << name;
      EXPECT_EQ(r.status, 2) << name;
      EXPECT_EQ(r.out, "") << name;
      EXPECT_EQ(r.err.rfind("jvkmodem", 0), 0u) << name << ": " << r.err;
      EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << name << ": " << r.err;
      EXPECT_NE(r.err.find("not a finite number"), std::string::npos) << name << ": " << r.err;
    }
  }
  EXPECT_FALSE(fs::exists(out));
}

// The channel takes values a radio path can have, nothing that only makes
// a file of infinities; and the writer refuses a sample that is not finite
// whatever made it (here a finite input far beyond full scale under strong
// noise).
TEST_F(CommandLine, ChannelValuesOutsideTheirRangesWriteNothing) {
  std::vector<float> huge(12000, 0.0f);
  for (std::size_t i = 0; i < huge.size(); ++i) huge[i] = (i % 2 ? 3e38f : -3e38f);
  const std::string loud = (dir / "loud.wav").string();
  ASSERT_EQ(write_wav_float(loud, huge, 12000), "");
  const std::string cases[] = {
      "--snr 10 --bandwidth 1e-300", "--snr 10 --bandwidth 0.5", "--snr 10 --bandwidth 6001",
      "--snr -61",                   "--snr 101",                "--offset 3001",
      "--offset -3001",              "--drift 10001",            "--drift -10001",
  };
  for (const std::string& c : cases) {
    std::string o, e;
    EXPECT_EQ(run("channel " + wav + " -o " + out + " " + c, o, e), 2) << c;
    EXPECT_EQ(std::count(e.begin(), e.end(), '\n'), 1) << c << ": " << e;
    EXPECT_FALSE(fs::exists(out)) << c;
  }
  std::string o, e;
  EXPECT_EQ(run("channel " + loud + " -o " + out + " --snr -60 --bandwidth 1", o, e), 2);
  EXPECT_NE(e.find("not a finite number"), std::string::npos) << e;
  EXPECT_EQ(std::count(e.begin(), e.end(), '\n'), 1) << e;
  EXPECT_FALSE(fs::exists(out));
  // The edges themselves are usable.
  EXPECT_EQ(run("channel " + wav + " -o " + out + " --snr -60 --bandwidth 1 --offset -3000 --drift 10000", o, e), 0)
      << e;
  EXPECT_TRUE(fs::exists(out));
  // Nothing half-written is left beside the output.
  for (const auto& entry : fs::directory_iterator(dir))
    EXPECT_NE(entry.path().filename().string().rfind(".", 0), 0u) << entry.path();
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

// What a newcomer types first: the version, each command's help with an
// example to copy, and a mistyped command answered with the right one.
TEST_F(CommandLine, VersionAndAnExampleInEveryCommandsHelp) {
  std::string o, e;
  ASSERT_EQ(run("--version", o, e), 0) << e;
  EXPECT_EQ(o, "jvkmodem " QUORVEL_VERSION "\n");

  // The commands as the top-level help lists them, so that a new command
  // without an example fails here.
  ASSERT_EQ(run("--help", o, e), 0) << e;
  const std::size_t list = o.find("Subcommands:");
  ASSERT_NE(list, std::string::npos) << o;
  std::istringstream lines(o.substr(list));
  std::string line;
  std::vector<std::string> commands;
  std::getline(lines, line);
  while (std::getline(lines, line) && line.rfind("  ", 0) == 0) {
    std::istringstream words(line);
    std::string name;
    words >> name;
    commands.push_back(name);
  }
  EXPECT_GE(commands.size(), 9u) << o;
  for (const std::string& command : commands) {
    std::string help;
    ASSERT_EQ(run(command + " --help", help, e), 0) << command << ": " << e;
    EXPECT_NE(help.find("Example:\n  jvkmodem " + command), std::string::npos) << help;
  }
}

TEST_F(CommandLine, AnUnknownCommandNamesTheClosest) {
  const std::pair<const char*, const char*> typos[] = {
      {"decod", "decode"},      // the start of one name
      {"trasmit", "transmit"},  // a letter left out
      {"devcies", "devices"},   // two letters swapped
      {"sin", "sim"},           // one letter wrong
      {"rig", "rigs"},
  };
  for (const auto& [typed, meant] : typos) {
    std::string o, e;
    EXPECT_EQ(run(std::string(typed) + " " + wav, o, e), 2) << typed;
    EXPECT_EQ(e, "jvkmodem: unknown command \"" + std::string(typed) + "\"; did you mean \"" + meant + "\"?\n");
  }
  // Nothing close (and "s" starts two names): the list instead of a guess.
  for (const char* typed : {"nosuchcommand", "s"}) {
    std::string o, e;
    EXPECT_EQ(run(typed, o, e), 2);
    EXPECT_EQ(e.find("did you mean"), std::string::npos) << e;
    EXPECT_NE(e.find("decode"), std::string::npos) << e;
    EXPECT_NE(e.find("transmit"), std::string::npos) << e;
  }
}

}  // namespace
}  // namespace quorvel
