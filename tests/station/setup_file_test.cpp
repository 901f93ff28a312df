#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "station/setup_file.h"
#include "tests/support/tool_run.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;

// The description block and the empty lines before it, as the operator sees
// them in the file.
const char* const kTail =
    "\r\n\r\n\r\n\r\n"
    "Description of parameters above - \r\n"
    "-comport\r\n"
    "-baudrate\r\n"
    "-parity\r\n"
    "-bits\r\n"
    "-stopbits\r\n"
    "-Rig list index\r\n"
    "-Waterfall brightness setting\r\n"
    "-callsign\r\n"
    "-soundcard in\r\n"
    "-soundcard out\r\n"
    "-CQ or other message text\r\n"
    "-Station location (qth etc)\r\n"
    "-CAT command for TX if not in dropdown list\r\n"
    "-CAT command for RX if not in dropdown list\r\n"
    " (note: These can be text or hexadecimal values\r\n"
    "        -see your radio manual for the commands\r\n"
    "         The default eaxmple above is for the ICOM7200,\r\n"
    "         but many rigs use text such as TX; and RX;\r\n"
    "         You may also have to edit the baudrate and stopbits)\r\n";

const char* const kDefaultFile =
    "JVK version 022\r\n\r\n1\r\n9600\r\nN\r\n8\r\n1\r\n0\r\n30\r\nnocall\r\n0\r\n0\r\n"
    "CQ CQ CQ de nocall\r\nnoplace\r\nFEFE76E01C0001FD\r\nFEFE76E01C0000FD\r\n";

class TempFolder {
 public:
  TempFolder() {
    char name[] = "/tmp/quorvel-setup-XXXXXX";
    path_ = ::mkdtemp(name);
  }
  ~TempFolder() {
    std::error_code ec;
    fs::permissions(path_, fs::perms::owner_all, ec);
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

void write_file(const fs::path& p, const std::string& content) {
  std::ofstream out(p, std::ios::binary);
  out << content;
}

// The 14 kept values in file order, integers in decimal.
std::vector<std::string> as_lines(const SetupValues& v) {
  auto n = [](int x) { return std::to_string(x); };
  return {n(v.comPort),
          n(v.baudRate),
          v.parity,
          n(v.dataBits),
          n(v.stopBits),
          n(v.rigIndex),
          n(v.waterfallBrightness),
          v.profile.callsign,
          n(v.inputDevice),
          n(v.outputDevice),
          v.profile.qtcMessage,
          v.profile.qthMessage,
          v.profile.catTxCommand,
          v.profile.catRxCommand};
}

std::string crlf(const std::vector<std::string>& lines) {
  std::string s;
  for (const auto& l : lines) s += l + "\r\n";
  return s;
}

TEST(SetupFile, ReadAndWrittenBackTable) {
  const std::string q300(300, 'q');
  const std::string c79(79, 'c');
  const std::string c80 = std::string(79, 'c') + "x";
  struct Case {
    const char* name;
    std::string content;
    std::vector<std::string> values;  // also the 14 lines written back
  };
  const std::vector<Case> cases = {
      {"default file",
       kDefaultFile + std::string(kTail),
       {"1", "9600", "N", "8", "1", "0", "30", "nocall", "0", "0", "CQ CQ CQ de nocall", "noplace", "FEFE76E01C0001FD",
        "FEFE76E01C0000FD"}},
      {"header only", "JVK version 022\r\n", {"0", "0", "", "0", "0", "0", "0", "", "0", "0", "", "", "", ""}},
      {"empty file", "", {"0", "0", "", "0", "0", "0", "0", "", "0", "0", "", "", "", ""}},
      {"words after numbers, Even parity, LF line ends, no final line end",
       "hdr\n\n3\n9600 baud\nEven\n7 bits\n2\n14\n55\nG4ABC\n1\n2\nhello there\nhome\nTX;\nRX;",
       {"3", "9600", "Even", "7", "2", "14", "55", "G4ABC", "1", "2", "hello there", "home", "TX;", "RX;"}},
      {"integers normalised",
       crlf({"x", "", "007", "+19200", "O", "  8", "-1", "abc", "99999999999", "call", "-99999999999", "\t5", "m", "l",
             "t", "r"}),
       {"7", "19200", "O", "8", "-1", "0", std::to_string(INT_MAX), "call", std::to_string(INT_MIN), "5", "m", "l", "t",
        "r"}},
      {"CR inside texts removed, lone CR does not end a line",
       crlf({"x", "", "1", "9600", "N", "8", "1", "0", "30", "no\rca\rll", "0", "0", "a\rb", "c", "d\r", "e"}),
       {"1", "9600", "N", "8", "1", "0", "30", "nocall", "0", "0", "ab", "c", "d", "e"}},
      // The writer leaves line breaks out, so the reader must too, or the
      // values would change from one run to the next.
      {"CR inside the parity text removed",
       crlf({"x", "", "1", "9600", "E\rven", "8", "1", "0", "30", "me", "0", "0", "m", "l", "t", "r"}),
       {"1", "9600", "Even", "8", "1", "0", "30", "me", "0", "0", "m", "l", "t", "r"}},
      // An over-long line is one value, cut to its capacity: no later line moves.
      {"a 300-character QTC message is cut and the CAT commands stay",
       crlf({"x", "", "1", "9600", "N", "8", "1", "0", "30", "me", "0", "0", q300, "myqth", "TXC", "RXC"}),
       {"1", "9600", "N", "8", "1", "0", "30", "me", "0", "0", q300.substr(0, 255), "myqth", "TXC", "RXC"}},
      {"a callsign of 79 characters fits",
       crlf({"x", "", "1", "9600", "N", "8", "1", "0", "30", c79, "0", "0", "m", "l", "t", "r"}) +
           crlf({"x", "", "1", "9600", "N", "8", "1", "0", "30", c80, "4", "5", "m", "l", "t", "r"}),
       {"1", "9600", "N", "8", "1", "0", "30", c79, "0", "0", "m", "l", "t", "r"}},
      {"an 80-character callsign is cut to 79",
       crlf({"x", "", "1", "9600", "N", "8", "1", "0", "30", c80, "4", "5", "m", "l", "t", "r"}),
       {"1", "9600", "N", "8", "1", "0", "30", c80.substr(0, 79), "4", "5", "m", "l", "t", "r"}},
      {"a 100-character callsign and a 2000-character CAT line",
       crlf({"x", "", "1", "9600", "N", "8", "1", "0", "30", std::string(100, 'k'), "4", "5", "m", "l",
             std::string(2000, 'T'), "RX;"}),
       {"1", "9600", "N", "8", "1", "0", "30", std::string(79, 'k'), "4", "5", "m", "l", std::string(79, 'T'), "RX;"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder dir;
    const fs::path file = dir.path() / "QUORVEv022_setup.txt";
    write_file(file, c.content);
    ASSERT_TRUE(ensure_setup_file(dir.path()));
    EXPECT_EQ(read_file(file), c.content) << "an existing file is left alone";
    SetupValues v;
    ASSERT_TRUE(load_setup(dir.path(), v));
    EXPECT_EQ(as_lines(v), c.values);
    ASSERT_TRUE(save_setup(dir.path(), v));
    EXPECT_EQ(read_file(file), "JVK version 022\r\n\r\n" + crlf(c.values) + kTail);
    // Reading the written file gives the same values again.
    SetupValues again;
    ASSERT_TRUE(load_setup(dir.path(), again));
    EXPECT_EQ(as_lines(again), c.values);
  }
}

TEST(SetupFile, EmptyFolderGetsTheDefaultFileByteForByte) {
  TempFolder dir;
  ASSERT_TRUE(ensure_setup_file(dir.path()));
  EXPECT_EQ(read_file(dir.path() / "QUORVEv022_setup.txt"), kDefaultFile + std::string(kTail));
  SetupValues v;
  ASSERT_TRUE(load_setup(dir.path(), v));
  EXPECT_EQ(v.profile.callsign, "nocall");
  EXPECT_EQ(v.waterfallBrightness, 30);
  // Only the settings file is left in the folder (no temporary file).
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST(SetupFile, CallsignLineBreaksAreRemovedWhenSaved) {
  TempFolder dir;
  SetupValues v = default_setup_values();
  v.profile.callsign = "\nG4\n\nABC\r\n";
  // Other texts never reach the file with a line break either, nor beyond
  // their capacity: the file must read back line for line.
  v.profile.qthMessage = "two\nlines";
  v.profile.qtcMessage = std::string(300, 'm');
  ASSERT_TRUE(save_setup(dir.path(), v));
  EXPECT_EQ(v.profile.callsign, "G4ABC");
  SetupValues back;
  ASSERT_TRUE(load_setup(dir.path(), back));
  EXPECT_EQ(back.profile.callsign, "G4ABC");
  EXPECT_EQ(back.profile.qtcMessage, std::string(255, 'm'));
  EXPECT_EQ(back.profile.qthMessage, "twolines");
  EXPECT_EQ(back.profile.catRxCommand, "FEFE76E01C0000FD");
}

TEST(SetupFile, UnreadableFileGivesTheFallbackValues) {
  TempFolder dir;
  const fs::path missing = dir.path() / "no" / "such" / "folder";
  SetupValues v = default_setup_values();
  v.profile.callsign = "keep?";
  EXPECT_FALSE(load_setup(missing, v));
  EXPECT_EQ(as_lines(v),
            (std::vector<std::string>{"1", "9600", "N", "8", "1", "0", "0", "", "0", "0", "", "", "", ""}));
  EXPECT_FALSE(ensure_setup_file(missing));
  EXPECT_FALSE(save_setup(missing, v));
  // A folder that is a file cannot hold the settings, whoever runs the test.
  write_file(dir.path() / "plain", "x");
  EXPECT_FALSE(ensure_setup_file(dir.path() / "plain"));
  EXPECT_FALSE(load_setup(dir.path() / "plain", v));
  EXPECT_FALSE(save_setup(dir.path() / "plain", v));
  // A directory in place of the file is not read as settings and not replaced.
  TempFolder other;
  fs::create_directory(other.path() / "QUORVEv022_setup.txt");
  EXPECT_FALSE(load_setup(other.path(), v));
  EXPECT_FALSE(save_setup(other.path(), v));
  EXPECT_TRUE(fs::is_directory(other.path() / "QUORVEv022_setup.txt"));
}

// A write that fails half-way (here: the file size limit stands in for a
// full disk) leaves the old file as it was and no temporary file behind.
TEST(SetupFile, FailedWriteLeavesTheOldFileUntouched) {
  TempFolder dir;
  const fs::path file = dir.path() / "QUORVEv022_setup.txt";
  const std::string old = kDefaultFile + std::string(kTail);
  write_file(file, old);
  SetupValues v = default_setup_values();
  v.profile.callsign = "NEWCALL";

  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  const auto previous = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  small.rlim_cur = 100;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  const bool ok = save_setup(dir.path(), v);
  ::setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previous);

  EXPECT_FALSE(ok);
  EXPECT_EQ(read_file(file), old);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST(SetupFile, ReadOnlyFolderLeavesTheOldFileUntouched) {
  if (::geteuid() == 0)
    GTEST_SKIP() << "running as root: a read-only folder is still writable; the failed-write test covers this";
  TempFolder dir;
  const fs::path file = dir.path() / "QUORVEv022_setup.txt";
  write_file(file, "JVK version 022\r\n");
  fs::permissions(dir.path(), fs::perms::owner_read | fs::perms::owner_exec);
  SetupValues v = default_setup_values();
  EXPECT_FALSE(save_setup(dir.path(), v));
  EXPECT_EQ(read_file(file), "JVK version 022\r\n");
}

// Something that blocks on open (a FIFO) at the settings path must not hang
// the start: it is unreadable, and the default file takes its place.
TEST(SetupFile, AFifoAtThePathIsUnreadableAndNeverBlocks) {
  TempFolder dir;
  const fs::path file = dir.path() / "QUORVEv022_setup.txt";
  ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
  auto done = std::make_shared<std::atomic<int>>(0);
  auto values = std::make_shared<SetupValues>();
  const fs::path folder = dir.path();
  std::thread([done, values, folder] {
    *done = load_setup(folder, *values) ? 1 : 2;
    *done = *done * 10 + (ensure_setup_file(folder) ? 1 : 2);
  }).detach();
  for (int i = 0; i < 1000 && *done < 10; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_EQ(done->load(), 21) << "load_setup refuses the FIFO, ensure_setup_file replaces it";
  EXPECT_EQ(values->baudRate, 9600);  // the fallback values
  EXPECT_TRUE(fs::is_regular_file(file));
}

TEST(SetupFile, StripCharRemovesEveryOccurrence) {
  char text[] = "\na\n\nb\r\nc\n";
  strip_char(text, '\n');
  EXPECT_STREQ(text, "ab\rc");
  strip_char(text, '\r');
  EXPECT_STREQ(text, "abc");
  std::string s = "x--y-";
  strip_char(s, '-');
  EXPECT_EQ(s, "xy");
}

}  // namespace
}  // namespace quorvel
