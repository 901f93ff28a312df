// Faults around a station's files and received text: a read-only working
// folder, a disk that fills while a record is written, and sentences far
// longer than a station holds. Each case runs in a child process, so that
// the dropped privileges and the file size limit stay there and a hang is
// caught by a deadline.
#include <sys/stat.h>

#include <sstream>
#include <string>
#include <vector>

#include "station/setup_file.h"
#include "tests/callmode/callmode_fixture.h"
#include "tests/faults/fault_child.h"

namespace quorvel::testing_cm {
namespace {

using faults::run_in_child;

// Collects what went wrong in a child, one line each.
struct Report {
  std::ostringstream out;
  template <typename A, typename B>
  void equal(const A& actual, const B& expected, const std::string& what) {
    if (!(actual == expected)) out << what << ": got \"" << actual << "\", expected \"" << expected << "\"\n";
  }
  void holds(bool condition, const std::string& what) {
    if (!condition) out << what << "\n";
  }
  std::string str() const { return out.str(); }
};

void write_file(const fs::path& p, const std::string& content) {
  std::ofstream out(p, std::ios::binary);
  out << content;
}

const std::string kOldLog = "\nz9, 01/01/2026, 00:00, snr=,3,dB";
const std::string kOldNote = "kept record\r\n";

// The station keeps receiving, answering and listing what it hears; only
// what it would have written is lost, without a word, and the files that
// were there stay as they were.
TEST(StationFaults, AReadOnlyWorkingFolderLosesOnlyTheWrites) {
  TempFolder temp;
  const fs::path work = temp.work();
  const fs::path empty = temp.root() / "empty";
  fs::create_directories(empty);
  SetupValues values = default_setup_values();
  values.profile.callsign = "b1";
  ASSERT_TRUE(save_setup(work, values));
  const std::string setup = read_file(work / kSetupFileName);
  write_file(work / "Heardlog.txt", kOldLog);
  write_file(work / "[note].txt", kOldNote);
  for (const auto& e : fs::directory_iterator(work)) fs::permissions(e.path(), fs::perms::owner_read);
  for (const fs::path& d : {work, empty}) fs::permissions(d, fs::perms::owner_read | fs::perms::owner_exec);

  const std::string result = run_in_child([&] {
    Report r;
    if (!faults::obey_permissions()) return std::string("cannot give up the right to ignore permissions");
    VirtualClock clock{LocalTime{2026, 3, 7, 9, 5, 0}, 1'772'874'300};
    {
      StationRig b("b1", work, clock);
      b.hear("a1", "b1#[note]new text");
      r.equal(b.queue(), "a1 ack", "the acknowledgement still goes out");
      r.equal(b.ui.text(Pane::RxFile), "[note]new text  \n", "the RX File pane still shows it");
      b.clear_queue();
      b.hear("c1", "b1#[fresh]other");
      b.clear_queue();
      b.hear("a1", "b1?");
      r.equal(b.queue(), "a1 snr=12dB", "a signal report is still answered");
      r.holds(b.ui.heardList == std::vector<std::string>{"allcall", "a1", "c1"}, "the heard list still grows");
      r.holds(b.ui.messageBoxes.empty(), "no message is shown");
      r.equal(std::string(b.station.callMode.lastFileName.data()), "[000].txt", "no message file was named");
    }
    // Start and end a whole station in the folder, and in an empty one.
    for (const fs::path& folder : {work, empty}) {
      HeadlessUi ui;
      StationDriver d(StationPorts{.clock = &clock, .folder = folder}, ui);
      d.start();
      d.pump();
      d.shutdown();
      d.pump();
      r.holds(ui.messageBoxes.empty(), "start and exit show no message in " + folder.string());
    }
    r.equal(read_file(work / kSetupFileName), setup, "settings file");
    r.equal(read_file(work / "Heardlog.txt"), kOldLog, "heard log");
    r.equal(read_file(work / "[note].txt"), kOldNote, "message file");
    r.holds(!fs::exists(work / "[fresh].txt"), "no new message file");
    r.holds(fs::is_empty(empty), "nothing appears in the empty folder");
    std::size_t entries = 0;
    for (auto it = fs::directory_iterator(work); it != fs::directory_iterator(); ++it) ++entries;
    r.equal(entries, 3u, "files in the folder (no temporary file left)");
    return r.str();
  });
  for (const fs::path& d : {work, empty}) fs::permissions(d, fs::perms::owner_all);
  EXPECT_EQ(result, "");
}

// The disk fills in the middle of a record: the record is lost, the file
// keeps its whole records and nothing of the cut one; once there is room
// again the next record is whole and on a line of its own.
TEST(StationFaults, ADiskThatFillsWhileARecordIsWrittenLeavesNoCutRecord) {
  const std::string pad(1000, 'p');
  struct Case {
    const char* name;
    std::string file;      // the file that fills
    std::string old;       // its content before
    std::string sentence;  // from a1 to b1
    std::string whole;     // what one sentence appends when there is room
  };
  const std::vector<Case> cases = {
      {"heard log", "Heardlog.txt", kOldLog + pad, "b1?", "\na1, 07/03/2026, 09:05, snr=,12,dB"},
      {"message for this station", "[note].txt", kOldNote + pad, "b1#[note]" + std::string(200, 'm'),
       std::string(200, 'm') + "  \r\n"},
      {"message for all stations", "[news].txt", kOldNote + pad, "allcall#[news]" + std::string(200, 'n'),
       std::string(200, 'n') + "  \n"},
      {"message file that cannot be started", "[new].txt", "", "b1#[new]" + std::string(200, 'w'),
       std::string(200, 'w') + "  \r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder temp;
    const fs::path work = temp.work();
    if (!c.old.empty()) write_file(work / c.file, c.old);
    // The heard log is written before any message file: give it room.
    if (c.file != "Heardlog.txt") write_file(work / "Heardlog.txt", "");
    const std::string result = run_in_child([&] {
      Report r;
      VirtualClock clock{LocalTime{2026, 3, 7, 9, 5, 0}, 1'772'874'300};
      StationRig b("b1", work, clock);
      const std::uint64_t limit = std::max<std::uint64_t>(c.old.size() + 10, 200);
      if (c.file == "Heardlog.txt") {
        if (!faults::limit_file_size(limit)) return std::string("cannot limit the file size");
      } else {
        // The heard log needs its room; only the message file runs out.
        if (!faults::limit_file_size(c.old.empty() ? 0 : c.old.size() + 10))
          return std::string("cannot limit the file size");
      }
      b.hear("a1", c.sentence);
      r.equal(b.queue().substr(0, 2), "a1", "the station still answers");
      r.holds(b.ui.messageBoxes.empty(), "no message is shown");
      if (c.old.empty())
        r.holds(!fs::exists(work / c.file), "no empty file is left");
      else
        r.equal(read_file(work / c.file).size(), c.old.size(), "length of the file after the failed write");
      if (c.file != "Heardlog.txt")
        r.equal(std::string(b.station.callMode.lastFileName.data()), "[000].txt", "a lost message is not named");
      faults::lift_file_size_limit();
      b.clear_queue();
      b.hear("a1", c.sentence);
      r.equal(read_file(work / c.file), c.old + c.whole, "the next record once there is room");
      return r.str();
    });
    EXPECT_EQ(result, "");
  }
}

// A sentence of 40000 characters, far beyond the 31999 a station holds:
// each kind is handled on what was captured, nothing is written beyond it,
// and the station answers the next request as usual.
TEST(StationFaults, SentencesOf40000CharactersAreCutAndTheStationGoesOn) {
  const std::string big(40000, 'q');
  const std::size_t held = 31999;  // the second check digit and the body
  struct Case {
    const char* name;
    std::string body;
    std::size_t queued;  // length of the reply in the TransmitPane
  };
  const std::vector<Case> cases = {
      {"print", "b1 " + big, 0},   {"relay", "b1!" + big, held - 4}, {"delayed relay", "b1~" + big, held - 4},
      {"alert", "b1|" + big, 0},   {"file", "b1#[big]" + big, 6},    {"file for all", "allcall#[big]" + big, 6},
      {"no token at all", big, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder temp;
    const std::string result = run_in_child(
        [&] {
          Report r;
          VirtualClock clock{LocalTime{2026, 3, 7, 9, 5, 0}, 1'772'874'300};
          StationRig b("b1", temp.work(), clock);
          b.hear("a1", c.body);
          r.equal(b.queue().size(), c.queued, "length of the reply");
          r.equal(b.station.callMode.sentenceLength, 0, "the sentence was closed");
          if (c.name == std::string("alert")) {
            r.equal(b.ui.alertsOpen.size(), 1u, "one alert");
            if (!b.ui.alertsOpen.empty()) r.equal(b.ui.alertsOpen[0].second.size(), 1023u, "alert text length");
          }
          if (fs::exists(temp.work() / "[big].txt")) {
            // One record: the q that were captured, then the line end.
            const std::string record = read_file(temp.work() / "[big].txt");
            const std::size_t end = record.find_first_not_of('q');
            r.holds(end > 30000 && end < held && (record.substr(end) == "\r\n" || record.substr(end) == "\n"),
                    "one record of what was captured, got " + std::to_string(record.size()) + " bytes");
          }
          b.clear_queue();
          b.hear("a1", "b1?");
          r.equal(b.queue(), "a1 snr=12dB", "the next request");
          r.holds(b.ui.messageBoxes.empty(), "no message is shown");
          return r.str();
        },
        120);
    EXPECT_EQ(result, "");
  }
}

}  // namespace
}  // namespace quorvel::testing_cm
