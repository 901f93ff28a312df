// jvkmodem rigs, and the --rig choice of jvkmodem transmit where it fails
// before any sound device is needed.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/rig/rigctld_process.h"
#include "tests/support/tool_run.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;

// Runs the tool in a directory named by the process id and removes it afterwards; two runs within
// one process reuse the same name.
ToolRun jvkmodem(const std::string& args) {
  const fs::path dir = fs::temp_directory_path() / ("jvk_rigs_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  ToolRun r = run_jvkmodem(args, dir);
  fs::remove_all(dir);
  return r;
}

TEST(RigsTool, ListsHamlibsModelsByNumberMakerAndModel) {
  // Each line is number, maker and model separated by tabs, sorted by number, so the dummy model 1
  // comes first.
  const ToolRun all = jvkmodem("rigs");
  ASSERT_EQ(all.status, 0) << all.err;
  EXPECT_EQ(all.out.rfind("1\tHamlib\tDummy\n", 0), 0u) << "sorted by number, dummy first";
  EXPECT_NE(all.out.find("\n1001\tYaesu\tFT-847\n"), std::string::npos);
  EXPECT_NE(all.out.find("\n2014\tKenwood\tTS-2000\n"), std::string::npos);
  // More than 100 lines shows the full model list was printed, not a handful.
  EXPECT_GT(std::count(all.out.begin(), all.out.end(), '\n'), 100);

  // The filter is given in lower case yet must match lines holding FT-847, and every line printed
  // must contain the match.
  const ToolRun some = jvkmodem("rigs ft-847");
  ASSERT_EQ(some.status, 0);
  std::istringstream lines(some.out);
  int n = 0;
  for (std::string line; std::getline(lines, line); ++n) EXPECT_NE(line.find("FT-847"), std::string::npos) << line;
  EXPECT_GE(n, 1);

  // A filter that matches nothing gives status 2, an empty stdout and a single line on stderr
  // naming the filter.
  const ToolRun none = jvkmodem("rigs no-such-radio");
  EXPECT_EQ(none.status, 2);
  EXPECT_EQ(none.out, "");
  EXPECT_EQ(none.err, "jvkmodem rigs: no model matches \"no-such-radio\"\n");
}

TEST(RigsTool, TransmitWithARadioThatCannotBeReachedStopsBeforeAnySound) {
  // No process listens on this port, so connecting to it fails with the IO error the case below
  // expects.
  const int closed = RigctldProcess::free_port();
  struct Case {
    std::string args, err;
  };
  // The cases cover a bad radio syntax, model 0, an unreachable rigctld, an unknown model, two
  // --ptt conflicts, and a serial port and a CM108 device that do not exist.
  const std::vector<Case> cases = {
      {"--rig icom:7300",
       "jvkmodem transmit: --rig: unknown radio \"icom:7300\" (use hamlib:MODEL[:DEVICE[:SPEED]] or "
       "rigctld:HOST:PORT)\n"},
      {"--rig hamlib:0", "jvkmodem transmit: --rig: \"0\" is not a Hamlib model number (jvkmodem rigs lists them)\n"},
      {"--rig rigctld:127.0.0.1:" + std::to_string(closed),
       "jvkmodem transmit: cannot reach the radio: rigctld at 127.0.0.1:" + std::to_string(closed) +
           ": IO error (is a rigctld listening there?)\n"},
      {"--rig hamlib:999999",
       "jvkmodem transmit: cannot reach the radio: Hamlib model 999999, PTT by CAT: Hamlib knows "
       "no model 999999 (jvkmodem rigs lists them)\n"},
      {"--rig rigctld:localhost --ptt DTR",
       "jvkmodem transmit: --ptt: a rigctld keys the radio the way it was started to\n"},
      {"--rig hamlib:1 --ptt VOX", "jvkmodem transmit: --ptt: \"VOX\" is not CAT, DTR, RTS or CM108\n"},
      {"--rig hamlib:1001:/dev/quorvel-no-radio:4800",
       "jvkmodem transmit: cannot reach the radio: Hamlib model 1001 on /dev/quorvel-no-radio at 4800 baud, PTT by "
       "CAT: IO error (/dev/quorvel-no-radio: No such file or directory)\n"},
      {"--rig hamlib:1 --ptt CM108:/dev/quorvel-no-hidraw",
       "jvkmodem transmit: cannot reach the radio: Hamlib model 1, PTT by CM108 on /dev/quorvel-no-hidraw: IO error "
       "(/dev/quorvel-no-hidraw: No such file or directory)\n"},
  };
  for (const Case& c : cases) {
    // The trace labels every failure with the arguments of its case.
    SCOPED_TRACE(c.args);
    // Device 9999 does not exist: a run that got as far as the sound device
    // would say so instead.
    const ToolRun r = jvkmodem("transmit --device 9999 " + c.args + " hello");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, c.err);
  }
}

}  // namespace
}  // namespace quorvel
