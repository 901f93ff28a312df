// The front-end API: command outcomes, the window loop, the dialogs' texts,
// "File to send" and the command table.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "common/clock.h"
#include "station/driver.h"
#include "station/headless_ui.h"
#include "station/help_commands.h"
#include "station/setup_file.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;

// Creates a fresh, uniquely named directory under /tmp for each fixture. mkdtemp replaces the six
// X characters inside the local buffer, and the result is copied into the fs::path before that
// buffer goes out of scope.
fs::path make_folder() {
  char name[] = "/tmp/quorvel-driver-XXXXXX";
  return ::mkdtemp(name);
}

// Members are initialised in declaration order, so folder, clock and ui all exist before driver is
// built from them. The driver is declared last for that reason.
class DriverTest : public ::testing::Test {
 protected:
  DriverTest() {
    // The driver is started here, then the window's request log is emptied, so every count a test
    // checks covers only what that test caused.
    driver.start();
    ui.clear_requests();
  }
  ~DriverTest() override {
    std::error_code ec;
    // The error_code overload keeps a failed cleanup from throwing out of the destructor.
    fs::remove_all(folder, ec);
  }
  fs::path folder = make_folder();
  VirtualClock clock;
  HeadlessUi ui;
  StationDriver driver{StationPorts{.clock = &clock, .folder = folder}, ui};
};

TEST_F(DriverTest, CommandOutcomesFollowTheTable) {
  struct Row {
    int id;
    CommandOutcome outcome;
  };
  // Ids 0 and 999 name no command, so they must come back Unknown.
  const Row rows[] = {
      {kCmdSpeed3, CommandOutcome::Done},
      {kCmdAbout, CommandOutcome::Done},
      {kCmdCallsign, CommandOutcome::WindowPart},
      {kCmdFileToSend, CommandOutcome::WindowPart},
      {kCmdCopy, CommandOutcome::WindowPart},
      {kCmdSelectAll, CommandOutcome::WindowPart},
      {0, CommandOutcome::Unknown},
      {999, CommandOutcome::Unknown},
  };
  for (const Row& r : rows) EXPECT_EQ(driver.command(r.id), r.outcome) << r.id;
  // Select All paused the station before the window selects.
  EXPECT_EQ(driver.status().link, LinkState::Paused);
  // Of all the rows, only About shows a message box, so exactly one box is expected.
  ASSERT_EQ(ui.messageBoxes.size(), 1u);
  EXPECT_EQ(ui.messageBoxes[0].first, kAboutCaption);
  EXPECT_EQ(ui.messageBoxes[0].second, kAboutText);
}

TEST_F(DriverTest, HelpAndSoundSettingsAreRequestsWithTheFocusBack) {
  driver.command(kCmdJvkHelp);
  driver.command(kCmdCallHelp);
  driver.command(kCmdAudioDevices);
  // The two help commands open documents in the order given. The sound-settings command opens a
  // settings request instead, and all three give the focus back, which makes three focus requests.
  EXPECT_EQ(ui.documentsOpened, (std::vector<std::string>{"JVKhelp.htm", "CALLhelp.htm"}));
  EXPECT_EQ(ui.count(UiRequest::OpenAudioSettings), 1);
  EXPECT_EQ(ui.count(UiRequest::FocusTransmitPane), 3);
}

TEST_F(DriverTest, TheTableHasEveryMenuEntryOnceAndGroupsWithOneStartMark) {
  std::set<int> ids;
  std::map<int, int> checkedPerGroup;
  for (const CommandEntry& e : command_table()) {
    // Separators carry no command of their own and are skipped.
    if (e.place == CommandPlace::Separator) continue;
    // insert reports false in .second when the id was already in the set.
    EXPECT_TRUE(ids.insert(e.id).second) << "twice: " << e.id;
    // find_command must return the table's own entry, so the addresses are compared.
    EXPECT_EQ(find_command(e.id), &e);
    // A bool mark adds 0 or 1 to its group's count. Entries outside any group (group 0) are not
    // counted.
    if (e.group != 0) checkedPerGroup[e.group] += e.checkedAtStart;
  }
  // Every check group must start with exactly one marked entry.
  for (const auto& [group, checked] : checkedPerGroup) EXPECT_EQ(checked, 1) << "group " << group;
  // The start shows every default check mark.
  for (const CommandEntry& e : command_table())
    if (e.checkable) {
      EXPECT_EQ(driver.checked(e.id), e.checkedAtStart) << e.id;
    }
}

// Every entry of a check group, chosen, carries the group's only mark.
TEST_F(DriverTest, ChoosingAnEntryOfACheckGroupMovesTheMarkToIt) {
  // The grouped entries are chosen one after another without a restart, so each step also shows
  // that the mark leaves the entry chosen before.
  for (const CommandEntry& chosen : command_table()) {
    if (chosen.group == 0) continue;
    driver.command(chosen.id);
    for (const CommandEntry& e : command_table()) {
      if (e.group != chosen.group) continue;
      EXPECT_EQ(driver.checked(e.id), e.id == chosen.id) << chosen.id << ": " << e.id;
    }
  }
}

TEST_F(DriverTest, ProfileTextsAreCutStrippedAndTheTitleFollowsTheCallsign) {
  driver.profile_dialog_ok(ProfileText::Qtc, "first line\r\nsecond" + std::string(300, 'x'));
  // The text is cut to 255 bytes before the line breaks are removed. "first line\r\nsecond" is 18
  // bytes, leaving room for 237 x. Dropping CR and LF then leaves 253 bytes.
  EXPECT_EQ(driver.profile_text(ProfileText::Qtc), "first linesecond" + std::string(255 - 18, 'x'));
  driver.profile_dialog_ok(ProfileText::Callsign, std::string(100, 'g'));
  // The callsign is cut from 100 to 79 characters.
  EXPECT_EQ(driver.profile_text(ProfileText::Callsign), std::string(79, 'g'));
  EXPECT_EQ(ui.title, " QUORVEL beta v0.22  nocall") << "the title changes when the dialog closes";
  driver.callsign_dialog_closed();
  EXPECT_EQ(ui.title, " QUORVEL beta v0.22  " + std::string(79, 'g'));
  // Cancel stores nothing but the title is set again.
  driver.callsign_dialog_closed();
  // Each of the two closings set the title, and profile_dialog_ok set none, so the count is 2.
  EXPECT_EQ(ui.count(UiRequest::SetTitle), 2);
}

TEST_F(DriverTest, FileToSendInsertsTheBracketedNameAndAtMost20000Bytes) {
  std::string big;
  while (big.size() < 50000) big += "line of text\r\n";
  std::ofstream(folder / "big.txt", std::ios::binary) << big;
  driver.transmit_type("ab");
  ui.paneText[Pane::Transmit] = "ab";
  ASSERT_TRUE(driver.send_file((folder / "big.txt").string(), 1, 0));
  // The first 20000 bytes hold 1428 whole 14-byte lines (19992 bytes) plus 8 more. Removing one CR
  // per line leaves 18572 bytes.
  std::string expected = big.substr(0, 20000);
  // Each pass erases the CR of the first remaining CR LF and keeps the LF, then searches again
  // from the front.
  for (std::size_t p; (p = expected.find("\r\n")) != std::string::npos;) expected.erase(p, 1);
  // The expected text shows where the insertion lands: after "a" and before "b".
  EXPECT_EQ(driver.transmit_text(), "a[big.txt]" + expected + "b");
  EXPECT_EQ(ui.text(Pane::Transmit), driver.transmit_text()) << "the pane is told";
  // A file that cannot be read inserts nothing and returns false.
  EXPECT_FALSE(driver.send_file((folder / "missing.txt").string(), 0, 0));
}

TEST_F(DriverTest, RemovalsTheWindowAppliedNoLongerShiftTheOperatorsEdits) {
  driver.transmit_type("abcdef");  // typed into the widget
  driver.render_transmission();
  std::vector<float> buffer(2 * 64);
  // The callback runs until two characters have been sent. It is capped at 10000 calls, so a
  // transmitter that stalls fails the ASSERT instead of hanging the test.
  for (int i = 0; i < 10000 && driver.transmit_text().size() > 4; ++i) driver.audio().output_callback(buffer.data(), 64);
  ASSERT_EQ(driver.transmit_text(), "cdef");
  // Until the window has removed "ab", its positions run two ahead.
  driver.transmit_edit(6, 0, "X");
  EXPECT_EQ(driver.transmit_text(), "cdefX");
  // The pump delivers the two removals that were queued, one for each character sent.
  driver.pump();
  EXPECT_EQ(ui.count(UiRequest::TransmitRemoveFirst), 2);
  // The widget shows "cdefX" now: its end is the queue's end.
  driver.transmit_edit(5, 0, "Y");
  EXPECT_EQ(driver.transmit_text(), "cdefXY");
}

// A window whose message box runs a nested event loop that pumps again.
class NestingUi final : public StationUi {
 public:
  // This is set after the driver is constructed, because the driver needs the window first.
  StationDriver* driver = nullptr;
  int boxes = 0, nestedPumps = 0, titles = 0;
  void message_box(std::string_view, std::string_view, MessageIcon) override {
    ++boxes;
    driver->pump();  // the nested loop's timer: must return at once
    ++nestedPumps;
  }
  void set_title(std::string_view) override { ++titles; }
};

TEST(Driver, APumpInsideAPumpReturnsAndTheOuterOneDeliversEverything) {
  NestingUi ui;
  // Empty ports: no clock, folder or devices are given.
  StationDriver d({}, ui);
  ui.driver = &d;
  d.command(kCmdAbout);  // the box, then a focus request behind it
  d.callsign_dialog_closed();
  EXPECT_EQ(ui.boxes, 1);
  // The nested pump returned without delivering anything, so each request was handled exactly
  // once, by the outer pump.
  EXPECT_EQ(ui.nestedPumps, 1);
  EXPECT_EQ(ui.titles, 1);
}

TEST_F(DriverTest, TimersFireOnTheStationsClock) {
  // The ClockTimer (970 ms) and the DisplayTimer (50 ms) run from the start.
  const int before = ui.displayTicks;
  clock.advance_ms(1000);
  driver.pump();
  // 1000 ms covers twenty display periods, yet only one tick is delivered.
  EXPECT_EQ(ui.displayTicks - before, 1) << "a timer that fell behind ticks once";
  for (int i = 0; i < 20; ++i) {
    clock.advance_ms(50);
    driver.pump();
  }
  // Twenty 50 ms steps add one tick each: 1 + 20 = 21.
  EXPECT_EQ(ui.displayTicks - before, 21);
  // Transmitting stops the DisplayTimer.
  driver.set_signal_level(1000);
  driver.transmit_type("x");
  driver.command(kCmdTx);
  EXPECT_FALSE(driver.timer(Timer::Display).running);
  EXPECT_TRUE(driver.timer(Timer::Clock).running);
  const auto due = driver.next_timer_due_ms();
  ASSERT_TRUE(due);
  // With the display timer stopped, the earliest time due is the clock timer's.
  EXPECT_EQ(*due, driver.timer(Timer::Clock).dueMs);
}

TEST_F(DriverTest, AMissingSettingsFileIsWrittenBeforeTheNextEvent) {
  // The setup file is removed after start. The next pump finds it missing and writes it again
  // before handling anything else.
  fs::remove(setup_file_path(folder));
  driver.pump();
  EXPECT_TRUE(fs::exists(setup_file_path(folder)));
}

}  // namespace
}  // namespace quorvel
