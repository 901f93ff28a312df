// Writing WAV files: a sample that is not finite is an error, never a file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "tests/support/tool_run.h"
#include "tools/wav_io.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;

TEST(WavWriter, ANonFiniteSampleLeavesNoFileAndTheOldOneWhole) {
  const fs::path dir = fs::temp_directory_path() / ("jvk_wav_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
  constexpr float kInf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* name;
    std::size_t at;
    float value;
  };
  // The non-finite values sit first, in the middle and last, so a check that skips either end of
  // the buffer fails one of the cases.
  const Case cases[] = {{"nan_first", 0, kNan}, {"inf_inside", 5000, kInf}, {"minus_inf_last", 9999, -kInf}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<float> samples(10000, 0.25f);
    samples[c.at] = c.value;
    const fs::path fresh = dir / "fresh.wav", old = dir / "old.wav";
    std::ofstream(old) << "the old file";
    // The error must name the problem on a single line, and no fresh file may appear.
    const std::string freshError = write_wav_float(fresh.string(), samples, 12000);
    EXPECT_NE(freshError.find("not a finite number"), std::string::npos) << freshError;
    EXPECT_EQ(freshError.find('\n'), std::string::npos);
    EXPECT_FALSE(fs::exists(fresh));
    // Overwriting an existing file with the same samples must also fail and leave its content
    // untouched.
    EXPECT_NE(write_wav_float(old.string(), samples, 12000), "");
    EXPECT_EQ(read_file(old), "the old file");
    // Nor anything half-written beside them.
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir)) ++entries;
    EXPECT_EQ(entries, 1u);
  }
  fs::remove_all(dir);
}

}  // namespace
}  // namespace quorvel
