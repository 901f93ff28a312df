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

#include "audio/simulated_audio.h"
#include "common/clock.h"
#include "station/driver.h"
#include "station/headless_ui.h"
#include "station/setup_file.h"
#include "station/station.h"
#include "tests/support/tool_run.h"
#include "station/rig_control.h"
#include "rig/serial_line.h"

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
       crlf({"x", "", "1", "9600", "N", "8", "1", "0", "30", c79, "0", "0", "m", "l", "t", "r"}),
       {"1", "9600", "N", "8", "1", "0", "30", c79, "0", "0", "m", "l", "t", "r"}},
      // Nothing after line 16 is read; text right below the values may mean
      // a line was added above them, so the CAT commands are not taken.
      {"a second file below the first",
       crlf({"x", "", "1", "9600", "N", "8", "1", "0", "30", c79, "0", "0", "m", "l", "t", "r"}) +
           crlf({"x", "", "1", "9600", "N", "8", "1", "0", "30", c80, "4", "5", "m", "l", "t", "r"}),
       {"1", "9600", "N", "8", "1", "0", "30", c79, "0", "0", "m", "l", "", ""}},
      {"an 80-character callsign is cut to 79",
       crlf({"x", "", "1", "9600", "N", "8", "1", "0", "30", c80, "4", "5", "m", "l", "t", "r"}),
       {"1", "9600", "N", "8", "1", "0", "30", c80.substr(0, 79), "4", "5", "m", "l", "t", "r"}},
      // A CAT command cut to its capacity is not the command: neither is sent.
      {"a 100-character callsign and a 2000-character CAT line",
       crlf({"x", "", "1", "9600", "N", "8", "1", "0", "30", std::string(100, 'k'), "4", "5", "m", "l",
             std::string(2000, 'T'), "RX;"}),
       {"1", "9600", "N", "8", "1", "0", "30", std::string(79, 'k'), "4", "5", "m", "l", "", ""}},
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

// A file whose shape is wrong: a line added or lost, a line far too long,
// bytes that are no text, line ends the reader does not know, text where the
// empty lines or the description belong, a CAT command alone. The station
// that starts on it keeps the values above the damage, never sends the key
// command as the release, says so once, and keeps the file as it was beside
// it before writing its own at exit. A file in good shape (with CR LF, LF or
// CR CR LF line ends, with or without the description) is read as it is,
// nothing is said, and the written file is the same file.
TEST(SetupFile, DamagedShapesKeepWhatCanBeReadAndNeverSwapTheCatCommands) {
  const std::vector<std::string> values = {"3",     "19200", "N", "8",           "1",      "5",   "40",
                                           "G4ABC", "1",     "2", "cq de g4abc", "bremen", "TX;", "RX;"};
  std::vector<std::string> lines = {"JVK version 022", ""};
  lines.insert(lines.end(), values.begin(), values.end());
  const std::string normal = crlf(lines) + kTail;
  auto with = [&](std::vector<std::string> l) { return crlf(l) + kTail; };
  auto replaced = [](std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
      text.replace(at, from.size(), to);
    return text;
  };
  std::vector<std::string> extra = lines, missing = lines, longQtc = lines, oneCat = lines;
  extra.insert(extra.begin() + 14, "extra");
  missing.erase(missing.begin() + 7);
  longQtc[12] = std::string(70 * 1024, 'q');
  oneCat[15] = "";
  std::string garbage;
  for (unsigned i = 0; i < 3000; ++i) garbage += static_cast<char>((i * 7919u + 13u) % 256u);

  struct Shape {
    const char* name;
    std::string content;
    bool damaged;
    std::size_t kept;                      // the values read as they stand in the file, from comPort on
    std::vector<std::string> expect = {};  // what they read as, when not `values`
  };
  const std::vector<Shape> shapes = {
      {"the file as written", normal, false, 14},
      {"LF line ends", replaced(normal, "\r\n", "\n"), false, 14},
      {"CR CR LF line ends", replaced(normal, "\r\n", "\r\r\n"), false, 14},
      {"the values alone", crlf(lines), false, 14},
      {"the description deleted, empty lines left", crlf(lines) + std::string(16, '\n'), false, 14},
      {"an extra line after the QTH line", with(extra), true, 12},
      {"a missing line (the rig index)", with(missing), true, 5},
      {"a 70 kB QTC line", with(longQtc), true, 14,
       [&] {
         std::vector<std::string> v = values;
         v[10] = std::string(kLongTextMax, 'q');  // cut; the lines after it stay
         return v;
       }()},
      {"binary garbage", garbage, true, 0},
      {"CR line ends", replaced(normal, "\r\n", "\r"), true, 0},
      {"notes after the description", normal + "my notes\r\n", true, 14},
      {"the CAT command for RX missing", with(oneCat), true, 12},
  };
  for (const Shape& shape : shapes) {
    SCOPED_TRACE(shape.name);
    TempFolder dir;
    const fs::path file = dir.path() / kSetupFileName;
    const fs::path copy = dir.path() / (std::string(kSetupFileName) + ".damaged");
    write_file(file, shape.content);
    SimulatedAudioDevice audio;
    MemorySerialLine line;
    VirtualClock clock;
    HeadlessUi ui;
    {
      StationDriver driver(StationPorts{&audio, &line, &clock, dir.path()}, ui);
      Station& st = driver.station_internals();
      // "Use CAT commands from file", then Apply; then a transmission that
      // the shutdown ends, releasing the radio.
      std::vector<std::string> read;
      driver.start([&] {
        read = as_lines(st.setup);
        driver.ptt_cat_choose(PttMethod::CatFromFile);
        // The port opens wherever the serial settings were read.
        const bool open = driver.ptt_cat_apply(2, "COM2", 6);
        EXPECT_TRUE(open || shape.kept < 5);
      });
      const std::vector<std::string>& expect = shape.expect.empty() ? values : shape.expect;
      EXPECT_EQ(std::vector<std::string>(read.begin(), read.begin() + static_cast<std::ptrdiff_t>(shape.kept)),
                std::vector<std::string>(expect.begin(), expect.begin() + static_cast<std::ptrdiff_t>(shape.kept)));
      EXPECT_NE(st.setup.profile.catRxCommand, "TX;");
      if (shape.damaged) {
        EXPECT_EQ(st.setup.profile.catTxCommand.empty(), st.setup.profile.catRxCommand.empty());
      } else {
        EXPECT_EQ(st.setup.profile.catTxCommand, "TX;");
        EXPECT_EQ(st.setup.profile.catRxCommand, "RX;");
      }
      st.receiver.SignalLevel = 1000;
      driver.command(kCmdTx);
      line.events.clear();
      driver.shutdown();
      for (const std::string& event : line.log())
        EXPECT_NE(event, "write 54 58 3B") << "the key command as the release";
    }
    std::size_t told = 0;
    for (const auto& [caption, text] : ui.messageBoxes)
      if (caption == kDamagedSetupCaption) {
        ++told;
        EXPECT_NE(text.find(std::string(kSetupFileName) + ".damaged"), std::string::npos) << text;
      }
    EXPECT_EQ(told, shape.damaged ? 1u : 0u);
    if (shape.damaged) {
      EXPECT_EQ(read_file(copy), shape.content) << "the file as it was, beside the new one";
    } else {
      EXPECT_FALSE(fs::exists(copy));
      if (shape.content == normal) {
        EXPECT_EQ(read_file(file), with([&] {
                    std::vector<std::string> l = lines;
                    l[2] = "2";  // the port and the rig chosen in the dialog
                    l[7] = "6";
                    return l;
                  }()));
      }
    }
    // The file written at exit is in good shape: the next start says nothing
    // and makes no second copy.
    HeadlessUi again;
    {
      StationDriver driver(StationPorts{&audio, &line, &clock, dir.path()}, again);
      driver.start();
      driver.shutdown();
    }
    for (const auto& [caption, text] : again.messageBoxes) EXPECT_NE(caption, kDamagedSetupCaption) << text;
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), shape.damaged ? 2 : 1);
  }
}

// A damaged file is never replaced without a copy beside it: where none can
// be made, the file stays as it was; a copy that is already there with the
// same bytes is used, one with other bytes is never overwritten.
TEST(SetupFile, ADamagedFileIsReplacedOnlyWithACopyBesideIt) {
  TempFolder dir;
  const fs::path file = dir.path() / kSetupFileName;
  const std::string damaged = "JVK version 022\r\nextra\r\n" + std::string(kDefaultFile).substr(17) + kTail;
  write_file(file, damaged);
  SetupValues v;
  SetupFileCheck check;
  ASSERT_TRUE(load_setup(dir.path(), v, &check));
  EXPECT_TRUE(check.damaged);
  EXPECT_TRUE(check.catCleared);
  EXPECT_EQ(check.reason, "1 line too many above the description (it begins on line 22, not 21)");
  EXPECT_EQ(v.profile.catRxCommand, "");

  // An older copy of other bytes is kept; this one goes to the next name.
  const fs::path first = dir.path() / (std::string(kSetupFileName) + ".damaged");
  const fs::path second = dir.path() / (std::string(kSetupFileName) + ".damaged-2");
  write_file(first, "an older copy");
  EXPECT_EQ(keep_damaged_copy(dir.path()), second);
  EXPECT_EQ(keep_damaged_copy(dir.path()), second) << "the same bytes are not copied twice";
  EXPECT_EQ(read_file(first), "an older copy");
  EXPECT_EQ(read_file(second), damaged);

  // No copy can be made (the names are taken by folders): the file stays.
  TempFolder full;
  write_file(full.path() / kSetupFileName, damaged);
  fs::create_directory(full.path() / (std::string(kSetupFileName) + ".damaged"));
  for (int i = 2; i <= 99; ++i)
    fs::create_directory(full.path() / (std::string(kSetupFileName) + ".damaged-" + std::to_string(i)));
  EXPECT_TRUE(keep_damaged_copy(full.path()).empty());
  EXPECT_FALSE(save_setup(full.path(), v));
  EXPECT_EQ(read_file(full.path() / kSetupFileName), damaged);
  EXPECT_NE(damaged_setup_message(check, {}).find("not overwritten"), std::string::npos);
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
