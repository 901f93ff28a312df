// Received-message files: records, the acknowledgement, the MsgRxButton,
// and names that must not become files.
#include <string>

#include "callmode_fixture.h"

namespace quorvel::testing_cm {
namespace {

// Every file below the temporary folder, relative to it.
std::vector<std::string> files_below(const fs::path& root) {
  std::vector<std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(root))
    if (e.is_regular_file()) out.push_back(fs::relative(e.path(), root).string());
  std::sort(out.begin(), out.end());
  return out;
}

TEST_F(CallModeTest, FileForThisStationStoredAcknowledgedAndOpenedByOperator) {
  b.hear("a1", "b1#[msg1]hello]there");
  // The first "]" ends the name; the rest, a second "]" included, is the record.
  EXPECT_EQ(read_file(temp.work() / "[msg1].txt"), "hello]there  \r\n");
  EXPECT_EQ(b.queue(), "a1 ack");
  EXPECT_EQ(b.timer(Timer::Reply).periodMs, reply_delay("a1", "b1"));
  EXPECT_EQ(b.ui.text(Pane::Receive), "\na1:[msg1]hello]there  ");
  EXPECT_EQ(b.ui.text(Pane::RxFile), "[msg1]hello]there  \n");
  EXPECT_STREQ(b.station.callMode.lastFileName.data(), "[msg1].txt");
  // The program's click turned the picture ON without opening anything.
  EXPECT_EQ(b.ui.pictures[kCmdMsgRx], Picture::MsgRxOn);
  EXPECT_FALSE(b.station.callMode.fileFlag);
  EXPECT_TRUE(b.ui.documentsOpened.empty());
  EXPECT_FALSE(b.take_posted_click());

  // A second record is appended.
  b.clear_queue();
  b.hear("a1", "b1#[msg1]again");
  EXPECT_EQ(read_file(temp.work() / "[msg1].txt"), "hello]there  \r\nagain  \r\n");

  // The operator's click opens it and shows OFF; the next one shows ON.
  b.station.command(kCmdMsgRx);
  b.deliver();
  ASSERT_EQ(b.ui.documentsOpened.size(), 1u);
  EXPECT_EQ(fs::path(b.ui.documentsOpened[0]), temp.work() / "[msg1].txt");
  EXPECT_EQ(b.ui.pictures[kCmdMsgRx], Picture::MsgRxOff);
  b.station.command(kCmdMsgRx);
  b.deliver();
  EXPECT_EQ(b.ui.pictures[kCmdMsgRx], Picture::MsgRxOn);
  EXPECT_EQ(b.ui.documentsOpened.size(), 1u);
}

TEST_F(CallModeTest, FileSentencesWithoutUsableName) {
  b.hear("a1", "b1#[first]x");
  b.clear_queue();
  b.ui.clear_requests();
  // No "]" within the 256 characters from the "[": no file, but the reply,
  // the prints and the program's click still happen; the click opens nothing.
  b.hear("a1", "b1#[" + std::string(300, 'n') + "]late");
  EXPECT_EQ(b.queue(), "a1 ack");
  EXPECT_TRUE(b.ui.documentsOpened.empty());
  for (const auto& r : b.ui.requests) EXPECT_FALSE(r.kind == UiRequest::ShowPicture && r.a == kCmdMsgRx);
  EXPECT_EQ(b.ui.pictures[kCmdMsgRx], Picture::MsgRxOn);
  EXPECT_STREQ(b.station.callMode.lastFileName.data(), "[first].txt");
  // No "[" right after "#": nothing at all.
  b.clear_queue();
  b.ui.paneText[Pane::Receive].clear();
  b.hear("a1", "b1#note]x");
  EXPECT_EQ(b.queue(), "");
  EXPECT_EQ(b.ui.text(Pane::Receive), "");
  EXPECT_EQ(files_below(temp.root()), (std::vector<std::string>{"work/Heardlog.txt", "work/[first].txt"}));
}

TEST_F(CallModeTest, RefusedFileNames) {
  const std::string longest(249, 'n');  // "[" + 249 + "]" + ".txt" fills lastFileName
  const struct {
    std::string name;
    bool stored;
  } rows[] = {
      {"[../escape]", false},
      {"[a/b]", false},
      {"[a\\b]", false},
      {"[c:]", false},
      {"[a\nb]", false},
      {"[a\x1f"
       "b]",
       false},
      {"[a\x7f"
       "b]",
       false},
      {"[" + longest + "x]", false},
      {"[" + longest + "]", true},
      {"[..]", true},  // brackets kept: an ordinary name inside the folder
      {"[]", true},
      {"[\xe9t\xe9]", true},  // Windows-1252 letters are fine
  };
  for (const auto& r : rows) {
    TempFolder folder;
    StationRig rig("b1", folder.work(), clock);
    rig.hear("a1", "b1#" + r.name + "text");
    std::vector<std::string> expected{"work/Heardlog.txt"};
    if (r.stored) expected.push_back("work/" + r.name + ".txt");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(files_below(folder.root()), expected) << r.name;
    EXPECT_STREQ(rig.station.callMode.lastFileName.data(), r.stored ? (r.name + ".txt").c_str() : "[000].txt")
        << r.name;
    EXPECT_EQ(rig.queue(), "a1 ack") << r.name;  // acknowledged either way
    EXPECT_EQ(rig.ui.pictures[kCmdMsgRx], r.stored ? Picture::MsgRxOn : Picture::MsgRxOff) << r.name;
    EXPECT_TRUE(rig.ui.documentsOpened.empty()) << r.name;
  }
}

TEST_F(CallModeTest, UnwritableFolderStoresNothing) {
  StationRig rig("b1", temp.work() / "missing", clock);
  rig.hear("a1", "b1#[m]x");
  EXPECT_STREQ(rig.station.callMode.lastFileName.data(), "[000].txt");
  EXPECT_FALSE(rig.station.callMode.fileFlag);
  EXPECT_EQ(rig.queue(), "a1 ack");
}

TEST_F(CallModeTest, FileForAllStations) {
  b.hear("a1", "allcall#[news]net at 8");
  EXPECT_EQ(read_file(temp.work() / "[news].txt"), "net at 8  \n");
  EXPECT_EQ(b.ui.text(Pane::RxFile), "[news]net at 8  \n");
  EXPECT_EQ(b.ui.text(Pane::Receive), "\na1:[news]net at 8  ");
  EXPECT_EQ(b.queue(), "a1 ack");
  // The "[" must follow a leading "allcall#".
  b.clear_queue();
  b.hear("a1", "x allcall#[news]later");
  EXPECT_EQ(read_file(temp.work() / "[news].txt"), "net at 8  \n");
  EXPECT_EQ(b.queue(), "");
}

}  // namespace
}  // namespace quorvel::testing_cm
