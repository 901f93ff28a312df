// Output that cannot be written is a failure, never a success: standard
// output on a full disk or into a pipe nobody reads ends every command with
// one line on standard error and status 2, and the run's working folder is
// gone however it ended. A temporary directory on a full disk stops `sim`
// before any station runs without its settings.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/tool_run.h"
#include "tools/encode.h"
#include "tools/wav_io.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;

// Two stations, one with a name long enough that the outcome (and the
// panes) fill standard output's buffer while the command still runs.
std::string scenario_text() {
  const std::string a(20000, 'a');
  return R"({"duration": 3, "stations": [{"name": ")" + a + R"(", "callsign": "g4abc", "callmode": true},)" +
         R"({"name": "B", "callsign": "k1abc", "callmode": true}],)" + R"("steps": [{"at": 0.5, "station": ")" + a +
         R"(", "type": "hello"}, {"at": 0.6, "station": ")" + a + R"(", "key": "Enter"}]})";
}

class ToolOutput : public ::testing::Test {
 protected:
  fs::path dir = fs::temp_directory_path() / ("jvk_output_" + std::to_string(::getpid()));
  fs::path scenario = dir / "s.json", wav = dir / "in.wav", tmp = dir / "tmp";
  void SetUp() override {
    fs::create_directories(tmp);
    std::ofstream(scenario) << scenario_text();
    ASSERT_EQ(write_wav_float(wav.string(), encode_samples(" \nok?", 1.0f), 12000), "");
  }
  void TearDown() override { fs::remove_all(dir); }

  static void expect_one_line_and_status_2(const ToolRun& r, const std::string& name) {
    EXPECT_FALSE(r.hung) << name;
    EXPECT_EQ(r.signal, 0) << name << " was killed";
    EXPECT_EQ(r.status, 2) << name << ": " << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << name << ": " << r.err;
    EXPECT_EQ(r.err.rfind("jvkmodem", 0), 0u) << name << ": " << r.err;
  }
  void expect_tmp_empty(const std::string& name) {
    for (const auto& entry : fs::directory_iterator(tmp)) ADD_FAILURE() << name << " left " << entry.path();
  }
};

TEST_F(ToolOutput, UnwritableStandardOutputEndsWithStatus2) {
  // A small ALSA setup with null devices, so that `devices` has something to
  // list on a machine without sound hardware.
  const fs::path alsa = dir / "asound.conf";
  std::ofstream(alsa) << "pcm.!default { type null }\npcm.quorvelnull { type null }\n";
  ChildSetup listing;
  listing.env = {{"ALSA_CONFIG_PATH", alsa.string()}};
  const bool devicesListed = !run_jvkmodem_in_child({"devices"}, listing).out.empty();

  const std::vector<std::vector<std::string>> commands = {
      {"rigs"},
      {"rigs", "kenwood"},
      {"devices"},
      {"sim", scenario.string()},
      {"sim", "--panes", scenario.string()},
      {"soak", "--minutes", "1"},
      {"decode", "--all", wav.string()},
      {"encode", "-o", "-", "A"},
  };
  for (const char* out : {"/dev/full", "closed"}) {
    for (const auto& args : commands) {
      std::string name = std::string(out) + ":";
      for (const auto& a : args) name += " " + a;
      if (args[0] == "devices" && !devicesListed) {
        std::cout << "[ SKIPPED  ] " << name << ": PortAudio lists no device here\n";
        continue;
      }
      ChildSetup setup = listing;
      setup.tmpdir = tmp;
      setup.stdoutTo = out;
      expect_one_line_and_status_2(run_jvkmodem_in_child(args, setup), name);
      expect_tmp_empty(name);
    }
  }
}

// A full disk under the temporary directory (here a file size limit of 0,
// which refuses every byte as a full disk would): the stations' settings
// cannot be written, so nothing runs, and nothing is left behind.
TEST_F(ToolOutput, SimWithAFullTemporaryDirectoryFailsAndLeavesNothing) {
  for (const bool panes : {false, true}) {
    ChildSetup setup;
    setup.tmpdir = tmp;
    setup.fileSizeLimit = 0;
    std::vector<std::string> args = {"sim", scenario.string()};
    if (panes) args.insert(args.begin() + 1, "--panes");
    const ToolRun r = run_jvkmodem_in_child(args, setup);
    expect_one_line_and_status_2(r, panes ? "sim --panes" : "sim");
    EXPECT_NE(r.err.find("settings"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
    expect_tmp_empty("sim");
  }
}

}  // namespace
}  // namespace quorvel
