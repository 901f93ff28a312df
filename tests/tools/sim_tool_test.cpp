// jvkmodem sim: a scenario file in, the outcome as JSON out; malformed
// scenarios name the offending field and give status 2.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include "tests/support/tool_run.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// Each test gets its own folder under the system temporary directory, named after the process id
// so that test processes running side by side do not share one. SetUp makes it and TearDown
// removes it with everything in it, scenario files and captured error output included.
class SimTool : public ::testing::Test {
 protected:
  fs::path dir = fs::temp_directory_path() / ("jvk_sim_" + std::to_string(::getpid()));
  void SetUp() override { fs::create_directories(dir); }
  void TearDown() override { fs::remove_all(dir); }

  // Runs `jvkmodem sim` on `scenario` (written to a file, or fed on
  // standard input with "-").
  ToolRun sim(const std::string& scenario, bool viaStdin = false) {
    // Every call writes the same scenario.json and replaces the previous one. A test that runs sim
    // twice therefore feeds the current scenario each time. Binary mode passes the UTF-8 bytes of
    // a QTH such as "51°N ±2 km" through untouched.
    const fs::path in = dir / "scenario.json";
    std::ofstream(in, std::ios::binary) << scenario;
    // With viaStdin the command becomes "sim - <path": the tool is given "-" and reads the same
    // file through the "<" redirection. Otherwise the path is passed as the argument.
    return run_jvkmodem(std::string("sim ") + (viaStdin ? "- <" : "") + in.string(), dir);
  }
};

// Stations are found by name, not by position, so the tests do not depend on the order in which
// the tool lists them. at() throws on a missing "stations" or "name" key, and a station that is
// absent throws std::out_of_range carrying its name; either throw fails the test.
const json& station_named(const json& outcome, const std::string& name) {
  for (const auto& s : outcome.at("stations"))
    if (s.at("name") == name) return s;
  throw std::out_of_range(name);
}

// Two CallMode stations: B sends a beacon, A picks B from its heard list
// and asks for B's location; B, switched to 4.5 baud, answers with a QTH
// with characters beyond ASCII.
constexpr const char* kScenario = R"({
  "start_time": "2026-05-04T18:30:10",
  "duration": 36,
  "speed": 6,
  "channel": {"snr_db": 10, "fading": "none", "offset_hz": 25, "seed": 11},
  "stations": [
    {"name": "A", "callsign": "g4abc", "callmode": true},
    {"name": "B", "callsign": "k1abc", "callmode": true, "active": true, "squelch": 425,
     "qth": "51°N ±2 km", "qtc": "73"}
  ],
  "steps": [
    {"at": 0.2, "station": "B", "command": 446},
    {"at": 1, "station": "B", "key": "Enter"},
    {"at": 8, "station": "A", "select_heard": "k1abc"},
    {"at": 8.2, "station": "A", "type": "@"},
    {"at": 8.5, "station": "A", "key": "Enter"}
  ]
})";

TEST_F(SimTool, ScenarioInOutcomeOut) {
  // The same scenario runs twice, from a file and from standard input, and both runs must meet
  // every expectation below. SCOPED_TRACE labels each failure with the input it came from.
  for (bool viaStdin : {false, true}) {
    SCOPED_TRACE(viaStdin ? "standard input" : "file");
    const ToolRun r = sim(kScenario, viaStdin);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const json o = json::parse(r.out);  // throws (and fails) on anything but JSON
    ASSERT_EQ(o.at("stations").size(), 2u);
    // These checks hold for every station. A's scenario sets only callmode, so A's "active" being
    // true is reached during the run rather than read from the input.
    for (const auto& s : o.at("stations")) {
      for (const char* field : {"name", "callsign", "receive_pane", "monitor_pane", "rxfile_pane", "transmit_pane"})
        EXPECT_TRUE(s.at(field).is_string()) << field;
      EXPECT_TRUE(s.at("heard_list").is_array());
      EXPECT_TRUE(s.at("speed").is_number());
      EXPECT_EQ(s.at("callmode"), true);
      EXPECT_EQ(s.at("active"), true);
      EXPECT_TRUE(s.at("files").is_object());
      for (const auto& t : s.at("transmissions")) {
        EXPECT_TRUE(t.at("start").is_number());
        EXPECT_TRUE(t.at("end").is_number());
        EXPECT_TRUE(t.at("text").is_string());
      }
    }
    const json& a = station_named(o, "A");
    const json& b = station_named(o, "B");
    EXPECT_EQ(a.at("callsign"), "g4abc");
    // The scenario starts every station at 6 baud, so B's 4.5 is a speed it switched to during the
    // run.
    EXPECT_EQ(a.at("speed"), 6.0);
    EXPECT_EQ(b.at("speed"), 4.5);
    // Each heard list is "allcall" followed by the other station's callsign only, so each station
    // has heard the other.
    EXPECT_EQ(a.at("heard_list"), json::array({"allcall", "k1abc"}));
    EXPECT_EQ(b.at("heard_list"), json::array({"allcall", "g4abc"}));

    // B's beacon, A's request (the picked callsign and the typed "@"),
    // B's answer: every text in UTF-8.
    ASSERT_EQ(b.at("transmissions").size(), 2u);
    // Texts are compared byte for byte, framing included: each opens with a space and a line feed
    // and closes with two spaces, a backspace and two spaces. A's request holds the picked
    // callsign k1abc followed by the typed "@".
    ASSERT_EQ(a.at("transmissions").size(), 1u);
    EXPECT_EQ(b.at("transmissions")[0].at("text"), " \nk1abc:f3  \b  ");
    EXPECT_EQ(a.at("transmissions")[0].at("text"), " \ng4abc:2bk1abc@  \b  ");
    // B's answer carries A's callsign and the QTH, whose non-ASCII characters must come out as
    // UTF-8 in the JSON string.
    EXPECT_EQ(b.at("transmissions")[1].at("text"), " \nk1abc:f3g4abc 51°N ±2 km  \b  ");
    // A's receive pane shows the answer as the sender's callsign followed directly by the QTH. Its
    // monitor pane keeps the text as sent, with A's callsign in it.
    EXPECT_THAT(a.at("receive_pane").get<std::string>(), HasSubstr("\nk1abc:51°N ±2 km  "));
    EXPECT_THAT(a.at("monitor_pane").get<std::string>(), HasSubstr("k1abc:f3g4abc 51°N ±2 km"));
    // Both panes end empty; the transmit pane is empty because the typed request has been sent.
    EXPECT_EQ(a.at("transmit_pane"), "");
    EXPECT_EQ(a.at("rxfile_pane"), "");
    // The HeardLog of A: two records at the scenario's local time.
    const std::string log = a.at("files").at("Heardlog.txt").get<std::string>();
    // The date is day/month/year and the time is cut to the minute, both taken from start_time
    // 2026-05-04T18:30:10. Nothing stands between "snr=" and the comma. The two line feeds are the
    // ones that open the two records.
    EXPECT_THAT(log, StartsWith("\nk1abc, 04/05/2026, 18:30, snr=,"));
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 2);

    // Events: in time order, each naming its station and kind.
    const json& events = o.at("events");
    // Starting last at 0 also fails any event with a negative time. Exactly one reply_queued event
    // is allowed, and its detail must be "3360". The three tx_start events match the three
    // transmissions counted above.
    double last = 0.0;
    int replies = 0, starts = 0;
    for (const auto& e : events) {
      EXPECT_GE(e.at("t").get<double>(), last);
      last = e.at("t").get<double>();
      EXPECT_TRUE(e.at("station") == "A" || e.at("station") == "B");
      if (e.at("kind") == "reply_queued") {
        ++replies;
        EXPECT_EQ(e.at("detail"), "3360");
      }
      // The comparison's bool adds 0 or 1 to the count.
      starts += e.at("kind") == "tx_start";
    }
    EXPECT_EQ(replies, 1);
    EXPECT_EQ(starts, 3);
  }
}

// Only a duration and one station are given, so every other value comes from the defaults:
// CallMode and active off, 6 baud, nothing heard and nothing sent. The station's files still
// include its setup file.
TEST_F(SimTool, MinimalScenarioUsesTheDefaults) {
  const ToolRun r = sim(R"({"duration": 2, "stations": [{"name": "X", "callsign": "dl1xyz"}]})");
  ASSERT_EQ(r.status, 0) << r.err;
  const json o = json::parse(r.out);
  const json& x = station_named(o, "X");
  EXPECT_EQ(x.at("callmode"), false);
  EXPECT_EQ(x.at("active"), false);
  EXPECT_EQ(x.at("speed"), 6.0);
  EXPECT_EQ(x.at("heard_list"), json::array());
  EXPECT_EQ(x.at("transmissions"), json::array());
  EXPECT_TRUE(x.at("files").contains("QUORVEv022_setup.txt"));
}

// A scenario the tool must refuse, with the field path its error message must begin with.
// "scenario" names a fault in the document as a whole rather than in one field.
struct BadScenario {
  const char* name;
  const char* json;
  const char* field;  // the message starts with it
};

// Paths are dotted for objects and indexed for lists, as in "stations[1].name". A fault in a whole
// step, such as no action or two actions, is named by the step alone, as in "steps[0]". Unknown
// keys at the top level carry the "scenario." prefix.
const BadScenario kBad[] = {
    {"bad_json", R"({"stations": [)", "scenario"},
    {"not_an_object", "[1, 2]", "scenario"},
    {"unknown_top_field", R"({"durration": 5, "stations": [{"name": "A", "callsign": "g4abc"}]})",
     "scenario.durration"},
    {"unknown_station_field", R"({"stations": [{"name": "A", "callsign": "g4abc", "colour": "red"}]})",
     "stations[0].colour"},
    {"unknown_channel_field", R"({"channel": {"snr": 3}, "stations": [{"name": "A", "callsign": "g4abc"}]})",
     "channel.snr"},
    {"no_stations", R"({"duration": 5})", "stations"},
    {"empty_stations", R"({"stations": []})", "stations"},
    {"missing_name", R"({"stations": [{"name": "A", "callsign": "g4abc"}, {"callsign": "k1abc"}]})",
     "stations[1].name"},
    {"missing_callsign", R"({"stations": [{"name": "A"}]})", "stations[0].callsign"},
    {"name_twice", R"({"stations": [{"name": "A", "callsign": "g4abc"}, {"name": "A", "callsign": "k1abc"}]})",
     "stations[1].name"},
    {"two_actions",
     R"({"stations": [{"name": "A", "callsign": "g4abc"}], "steps": [{"at": 1, "station": "A", "type": "x", "key": "Enter"}]})",
     "steps[0]"},
    {"no_action", R"({"stations": [{"name": "A", "callsign": "g4abc"}], "steps": [{"at": 1, "station": "A"}]})",
     "steps[0]"},
    {"unknown_command",
     R"({"stations": [{"name": "A", "callsign": "g4abc"}], "steps": [{"at": 1, "station": "A", "command": 999}]})",
     "steps[0].command"},
    {"unknown_station",
     R"({"stations": [{"name": "A", "callsign": "g4abc"}], "steps": [{"at": 1, "station": "Z", "key": "Enter"}]})",
     "steps[0].station"},
    {"step_without_time",
     R"({"stations": [{"name": "A", "callsign": "g4abc"}], "steps": [{"station": "A", "key": "Enter"}]})",
     "steps[0].at"},
    {"negative_time",
     R"({"stations": [{"name": "A", "callsign": "g4abc"}], "steps": [{"at": -1, "station": "A", "key": "Enter"}]})",
     "steps[0].at"},
    {"unknown_key",
     R"({"stations": [{"name": "A", "callsign": "g4abc"}], "steps": [{"at": 1, "station": "A", "key": "Tab"}]})",
     "steps[0].key"},
    {"duration_as_text", R"({"duration": "10", "stations": [{"name": "A", "callsign": "g4abc"}]})", "duration"},
    {"duration_zero", R"({"duration": 0, "stations": [{"name": "A", "callsign": "g4abc"}]})", "duration"},
    {"speed_not_offered", R"({"speed": 5, "stations": [{"name": "A", "callsign": "g4abc"}]})", "speed"},
    {"snr_as_text", R"({"channel": {"snr_db": "low"}, "stations": [{"name": "A", "callsign": "g4abc"}]})",
     "channel.snr_db"},
    {"unknown_fading", R"({"channel": {"fading": "heavy"}, "stations": [{"name": "A", "callsign": "g4abc"}]})",
     "channel.fading"},
    {"fractional_seed", R"({"channel": {"seed": 1.5}, "stations": [{"name": "A", "callsign": "g4abc"}]})",
     "channel.seed"},
    {"callmode_as_text", R"({"stations": [{"name": "A", "callsign": "g4abc", "callmode": "yes"}]})",
     "stations[0].callmode"},
    {"fractional_squelch", R"({"stations": [{"name": "A", "callsign": "g4abc", "squelch": 4.5}]})",
     "stations[0].squelch"},
    {"callsign_as_number", R"({"stations": [{"name": "A", "callsign": 7}]})", "stations[0].callsign"},
    {"unknown_receiver", R"({"stations": [{"name": "A", "callsign": "g4abc", "receiver": "fast"}]})",
     "stations[0].receiver"},
    {"bad_start_time", R"({"start_time": "yesterday", "stations": [{"name": "A", "callsign": "g4abc"}]})",
     "start_time"},
    {"typed_number",
     R"({"stations": [{"name": "A", "callsign": "g4abc"}], "steps": [{"at": 1, "station": "A", "type": 5}]})",
     "steps[0].type"},
    {"command_beyond_int",
     R"({"stations": [{"name": "A", "callsign": "g4abc"}], "steps": [{"at": 1, "station": "A", "command": 4294967605}]})",
     "steps[0].command"},  // 2^32 + 309 must not become 309
    {"squelch_beyond_int", R"({"stations": [{"name": "A", "callsign": "g4abc", "squelch": 10000000000}]})",
     "stations[0].squelch"},
    {"steps_not_a_list", R"({"stations": [{"name": "A", "callsign": "g4abc"}], "steps": {}})", "steps"},
    // A number too large for a double once aborted the program.
    {"number_beyond_double", R"({"duration": 1e400, "stations": [{"name": "A", "callsign": "g4abc"}]})", "scenario"},
    {"snr_beyond_the_channel", R"({"channel": {"snr_db": 1e308}, "stations": [{"name": "A", "callsign": "g4abc"}]})",
     "channel.snr_db"},
};

// Lets gtest print a failing case by its name instead of the bytes of the struct.
void PrintTo(const BadScenario& b, std::ostream* os) { *os << b.name; }

// Inherits the fixture, so each refused case gets its own temporary folder and the sim helper.
class SimToolRefuses : public SimTool, public ::testing::WithParamInterface<BadScenario> {};

// Requiring exactly one line feed also requires the single message line to end with one.
TEST_P(SimToolRefuses, NamingTheFieldWithStatus2) {
  const BadScenario& bad = GetParam();
  const ToolRun r = sim(bad.json);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_THAT(r.err, StartsWith(std::string("jvkmodem sim: ") + bad.field + ": ")) << r.err;
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << "one line: " << r.err;
}

// Test names come from the case names, so these must contain only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Table, SimToolRefuses, ::testing::ValuesIn(kBad),
                         [](const auto& info) { return std::string(info.param.name); });

// Stopped by a signal in the middle of a run, the command removes its
// working folder and says so in one line, with status 2.
TEST_F(SimTool, StopSignalsLeaveNoWorkingFolder) {
  // A duration of 86400 s keeps the run going long after the test stops it.
  const fs::path in = dir / "long.json";
  std::ofstream(in)
      << R"({"duration": 86400, "stations": [{"name": "A", "callsign": "g4abc"}, {"name": "B", "callsign": "k1abc"}]})";
  for (const int sig : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(sig == SIGINT ? "SIGINT" : "SIGTERM");
    // Each signal gets its own fresh folder, which the child uses as TMPDIR. The final emptiness
    // check therefore sees only this run's working folder. err collects the child's standard
    // error.
    const fs::path tmp = dir / ("tmp" + std::to_string(sig)), err = dir / "err";
    fs::create_directories(tmp);
    // fork and execl are used instead of the run helper so that the test holds the pid it must
    // signal. If the redirection or the exec fails, _exit(127) ends the child without running the
    // parent's test teardown or atexit handlers.
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::setenv("TMPDIR", tmp.c_str(), 1);
      if (!std::freopen("/dev/null", "w", stdout) || !std::freopen(err.c_str(), "w", stderr)) ::_exit(127);
      ::execl(JVKMODEM_PATH, JVKMODEM_PATH, "sim", in.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    // Wait until the run has made its folder (at most 30 s), then stop it.
    bool made = false;
    // Polls every 10 ms, up to 3000 times; the folder stops being empty once the tool has made its
    // working folder.
    for (int i = 0; i < 3000 && !made; ++i) {
      made = !fs::is_empty(tmp);
      if (!made) ::usleep(10000);
    }
    EXPECT_TRUE(made);
    ::usleep(200000);  // well into the run
    ::kill(pid, sig);
    int raw = 0;
    ASSERT_EQ(::waitpid(pid, &raw, 0), pid);
    // WIFEXITED passes only if the tool caught the signal and exited on its own rather than being
    // killed by it.
    ASSERT_TRUE(WIFEXITED(raw)) << "ended by signal " << (WIFSIGNALED(raw) ? WTERMSIG(raw) : 0);
    EXPECT_EQ(WEXITSTATUS(raw), 2);
    EXPECT_EQ(read_file(err), "jvkmodem sim: interrupted\n");
    // The streamed message is evaluated only when the expectation fails, so the folder is
    // non-empty when its first entry is printed.
    EXPECT_TRUE(fs::is_empty(tmp)) << "left behind: " << fs::directory_iterator(tmp)->path();
  }
}

TEST_F(SimTool, MissingScenarioFile) {
  const std::string cmd =
      std::string(JVKMODEM_PATH) + " sim " + (dir / "none.json").string() + " >/dev/null 2>" + (dir / "err").string();
  // std::system runs the command through the shell, which applies the redirections; the raw value
  // is a wait status like waitpid's.
  const int raw = std::system(cmd.c_str());
  ASSERT_TRUE(WIFEXITED(raw));
  EXPECT_EQ(WEXITSTATUS(raw), 2);
  // The tool prefixes its complaint and reports a file that does not exist as unreadable.
  EXPECT_THAT(read_file(dir / "err"), StartsWith("jvkmodem sim: cannot read "));
}

}  // namespace
}  // namespace quorvel
