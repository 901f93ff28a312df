// The front ends (the window in ui/, jvkmodem and the simulated band in
// tools/) reach a station only through its driver: they never see the
// Station class, its records or its locks.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace quorvel {
namespace {

namespace fs = std::filesystem;

TEST(FrontEnds, UseOnlyTheDriver) {
  const fs::path root = fs::path(TEST_SOURCE_DIR).parent_path();
  const std::vector<std::string> forbidden = {"#include \"station/station.h\"",
                                              "station_internals",
                                              "#include \"callmode/callmode_internal.h\"",
                                              "#include \"callmode/callmode_state.h\"",
                                              ".mutex",
                                              "->mutex"};
  int files = 0;
  for (const char* folder : {"ui", "tools"}) {
    for (const auto& entry : fs::recursive_directory_iterator(root / folder)) {
      const auto ext = entry.path().extension();
      if (ext != ".cpp" && ext != ".h") continue;
      ++files;
      std::ifstream in(entry.path());
      std::string line;
      for (int number = 1; std::getline(in, line); ++number)
        for (const std::string& f : forbidden)
          EXPECT_EQ(line.find(f), std::string::npos) << entry.path().string() << ":" << number << ": " << line;
    }
  }
  EXPECT_GT(files, 10);
}

}  // namespace
}  // namespace quorvel
