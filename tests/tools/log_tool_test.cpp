// jvkmodem log: the record it appends, the messages it sends, and bad values
// that end with one line and status 2 before anything is written.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "logbook/logger_settings.h"
#include "station/setup_file.h"
#include "tests/support/adif_reader.h"
#include "tests/support/tool_run.h"
#include "tests/support/udp_listener.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;
using testing_adif::read_adif;

// Each test gets its own directory, holding a station folder that the tool reads its settings from
// and appends its logbook to; the destructor removes the whole tree, logbook included.
class LogToolTest : public ::testing::Test {
 protected:
  LogToolTest() {
    static std::atomic<int> counter{0};
    // The process id alone repeats for every test in one run, so a static counter is added: each
    // fixture gets a fresh directory, and no test can see a logbook left by another.
    dir = fs::temp_directory_path() / ("jvk_log_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
    fs::create_directories(dir / "station");
  }
  ~LogToolTest() override { fs::remove_all(dir); }
  // Every run names the station folder, so the tool reads the setup and logger settings saved
  // there and writes to the logbook() path.
  ToolRun log(const std::string& args) {
    return run_jvkmodem("log --folder " + (dir / "station").string() + " " + args, dir);
  }
  fs::path logbook() const { return dir / "station" / "Logbook.adi"; }

  fs::path dir;
};

TEST_F(LogToolTest, AppendsTheRecordWithTheStationsSettings) {
  // The callsign saved here comes back as STATION_CALLSIGN, the submode as SUBMODE; UDP is
  // switched off in the saved settings, so the first run sends nothing.
  SetupValues values = default_setup_values();
  values.profile.callsign = "g0abc";
  ASSERT_TRUE(save_setup(dir / "station", values));
  LoggerSettings s;
  s.adifSubmode = "JVK";
  s.udpOn = false;
  ASSERT_TRUE(save_logger_settings(dir / "station", s));

  // The shell passes the quoted name, the QTH with angle brackets and the comment with a newline
  // as single arguments; the record must hold them unchanged, while the callsign comes back in
  // capitals and the grid as JO62qm.
  const ToolRun r = log("--call dl1abc --freq 7.044 --rst-sent 579 --name 'Jürgen' --qth 'Bad <Tölz>' "
                        "--grid jo62qm --comment 'first line\nsecond'");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out.rfind("logged DL1ABC at ", 0), 0u) << r.out;
  EXPECT_NE(r.out.find(" UTC on 7.044 MHz (40m) in " + logbook().string() + "\n"), std::string::npos) << r.out;
  // A second run with no frequency: the record it appends must carry no FREQ field at all.
  ASSERT_EQ(log("--call ea8/k1xx --no-udp").status, 0);

  const auto adif = read_adif(read_file(logbook()));
  ASSERT_EQ(adif.error, "");
  EXPECT_EQ(adif.header.at("PROGRAMID"), "QUORVEL");
  ASSERT_EQ(adif.records.size(), 2u);
  const auto& q = adif.records[0];
  EXPECT_EQ(q.at("CALL"), "DL1ABC");
  EXPECT_EQ(q.at("FREQ"), "7.044");
  EXPECT_EQ(q.at("BAND"), "40m");
  EXPECT_EQ(q.at("MODE"), "MFSK");
  EXPECT_EQ(q.at("SUBMODE"), "JVK");
  EXPECT_EQ(q.at("RST_SENT"), "579");
  // No --rst-received was given, so the record holds 599.
  EXPECT_EQ(q.at("RST_RCVD"), "599");
  EXPECT_EQ(q.at("NAME"), "Jürgen");
  EXPECT_EQ(q.at("QTH"), "Bad <Tölz>");
  EXPECT_EQ(q.at("GRIDSQUARE"), "JO62qm");
  EXPECT_EQ(q.at("COMMENT"), "first line\nsecond");
  EXPECT_EQ(q.at("STATION_CALLSIGN"), "G0ABC");
  // Both dates come from the same moment of the run.
  EXPECT_EQ(q.at("QSO_DATE"), q.at("QSO_DATE_OFF"));
  EXPECT_EQ(adif.records[1].at("CALL"), "EA8/K1XX");
  EXPECT_EQ(adif.records[1].count("FREQ"), 0u);
}

TEST_F(LogToolTest, BadValuesWriteNothing) {
  struct Case {
    std::string args, err;
  };
  // Every expected message is the whole of stderr, and no logbook may exist afterwards: each value
  // is checked before the file is opened.
  const std::vector<Case> cases = {
      {"--call D1", "jvkmodem log: \"D1\" is not a callsign\n"},
      {"--call dl1abc --freq 7044",
       "jvkmodem log: the frequency 7044.000 MHz is in no amateur band (give it in MHz, 7.044 for 40 m)\n"},
      {"--call dl1abc --freq nan", "jvkmodem log: the frequency \"nan\" is not a number of MHz\n"},
      {"--call dl1abc --grid ZZ99", "jvkmodem log: \"ZZ99\" is not a grid locator\n"},
      {"--call dl1abc --rst-sent '5 9'", "jvkmodem log: the RST sent \"5 9\" is not a signal report\n"},
      {"--call dl1abc --udp localhost", "jvkmodem log: --udp: \"localhost\" is not HOST:PORT\n"},
      {"--call dl1abc --udp 127.0.0.1:0", "jvkmodem log: --udp: \"0\" is not a UDP port (1 to 65535)\n"},
  };
  for (const Case& c : cases) {
    const ToolRun r = log(c.args);
    EXPECT_EQ(r.status, 2) << c.args;
    EXPECT_EQ(r.err, c.err) << c.args;
    EXPECT_EQ(r.out, "") << c.args;
    EXPECT_FALSE(fs::exists(logbook())) << c.args;
  }
  // A missing --call, and --udp given together with --no-udp, must also end with status 2 and one
  // line; their wording is not checked.
  for (const std::string& args : {std::string("--freq 7.044"), std::string("--call dl1abc --udp 1.2.3.4:5 --no-udp")}) {
    const ToolRun r = log(args);
    EXPECT_EQ(r.status, 2) << args;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  }
  // A folder that does not exist is refused the same way, with its path in the message.
  const ToolRun missing = run_jvkmodem("log --call dl1abc --folder " + (dir / "nowhere").string(), dir);
  EXPECT_EQ(missing.status, 2);
  EXPECT_EQ(missing.err, "jvkmodem log: the folder " + (dir / "nowhere").string() + " does not exist\n");
  EXPECT_FALSE(fs::exists(logbook()));
}

TEST_F(LogToolTest, TheLoggersHearItOnTheGivenPort) {
  // The listener binds a port of its own, which --udp then names, so the datagrams reach only this
  // test.
  testing_udp::Listener l;
  ASSERT_TRUE(l.ok());
  const ToolRun r = log("--call dl1abc --freq 14.0785 --udp 127.0.0.1:" + std::to_string(l.port()));
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<std::string> datagrams;
  // The first wait uses the listener's default and later ones pass 300; an empty datagram ends the
  // loop, so the count below is of all that arrived.
  for (std::string d = l.next(); !d.empty(); d = l.next(300)) datagrams.push_back(d);
  std::vector<std::uint32_t> types;
  for (const std::string& d : datagrams) {
    testing_udp::Reader reader(d);
    types.push_back(testing_udp::header(reader).type);
  }
  // The message types must arrive in exactly this order: 0, 5, 12, 6.
  EXPECT_EQ(types, (std::vector<std::uint32_t>{0, 5, 12, 6}));
  ASSERT_EQ(datagrams.size(), 4u);
  testing_udp::Reader adif(datagrams[2]);
  // Reading the header moves the reader past it, so text() returns the ADIF payload of the type 12
  // message.
  testing_udp::header(adif);
  const std::string text = adif.text();
  // Everything after the payload's header must equal the logbook file from its first CALL field
  // onwards.
  EXPECT_EQ(text.substr(text.find("<EOH>\n") + 6), read_file(logbook()).substr(read_file(logbook()).find("<CALL:")))
      << "the same record as the file";
}

}  // namespace
}  // namespace quorvel
