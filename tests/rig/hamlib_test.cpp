// Radios keyed through Hamlib: the settings file, the dialog's Hamlib entry
// with Hamlib's dummy radio, a transmission keying a rigctld that another
// program reads, a rigctld that vanishes mid-transmission, and a CAT radio
// on a pseudo-terminal.
#include <gtest/gtest.h>

#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "audio/simulated_audio.h"
#include "station/headless_ui.h"
#include "station/station.h"
#include "tests/support/play_out.h"
#include "tests/rig/pty_pair.h"
#include "tests/rig/rigctld_process.h"
#include "station/hamlib_dialog.h"
#include "rig/hamlib_rig.h"
#include "rig/hamlib_settings.h"
#include "rig/isolated_rig.h"
#include "station/rig_control.h"
#include "rig/serial_line.h"
#include "station/txrx.h"
#include "tests/support/tool_run.h"
#include "tests/support/station_setup.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;
using Boxes = std::vector<std::pair<std::string, std::string>>;
// The single box, title then text, that every failed Hamlib apply below is expected to show. It is
// the same box as for a serial port that cannot be opened.
const Boxes kComportMessage = {{"Comport Error", "Comport already open or no comport available"}};

// A unique scratch folder. mkdtemp fills in the XXXXXX of the local array in place. The destructor
// removes the folder and everything in it, and takes any error through the error_code so that it
// does not throw.
class TempFolder {
 public:
  TempFolder() {
    char dir[] = "/tmp/quorvel-hamlib-XXXXXX";
    path_ = ::mkdtemp(dir);
  }
  ~TempFolder() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// Model 1 is Hamlib's dummy radio, the "Hamlib Dummy" entry the dialog test expects. Every other
// field keeps its default.
HamlibSettings dummy_radio() {
  HamlibSettings h;
  h.model = 1;
  return h;
}

// Only the route, host and port change. The model stays at its default.
HamlibSettings rigctld_at(int port) {
  HamlibSettings h;
  h.route = HamlibRoute::Rigctld;
  h.host = "127.0.0.1";
  h.port = port;
  return h;
}

// ---- the settings file and the command-line choice ----

TEST(HamlibSettingsFile, RoundTripAndWhatTheParserAccepts) {
  // Every field is set away from its default, so the round trip exercises each key.
  HamlibSettings s;
  s.route = HamlibRoute::Rigctld;
  s.model = 3073;
  s.device = "/dev/serial/by-path/pci-0000:00:14.0-usb-0:1:1.0-port0";
  s.speed = 19200;
  s.ptt = HamlibPtt::Cm108;
  s.pttDevice = "/dev/hidraw2";
  s.host = "shack-pi.local";
  s.port = 4533;
  const std::string text = format_hamlib_text(s);
  // The writer uses CR LF line ends and upper-case PTT names, while the parser below also takes LF
  // alone and lower case.
  EXPECT_NE(text.find("ptt=CM108\r\n"), std::string::npos);
  HamlibSettings back;
  // The stale note shows that a successful parse clears it.
  std::string note = "stale";
  ASSERT_TRUE(parse_hamlib_text(text, back, note));
  EXPECT_EQ(back, s);
  EXPECT_EQ(note, "");

  // LF alone, comments, blank lines, unknown keys of a later version, keys
  // left out (they keep their defaults), and a PTT name in lower case.
  ASSERT_TRUE(parse_hamlib_text("# mine\nmodel=1001\n\nfuture_key=whatever\nptt=rts\ndevice=\n", back, note));
  // Only model and ptt differ from the defaults, so an empty `device=` yields the default device.
  HamlibSettings want;
  want.model = 1001;
  want.ptt = HamlibPtt::Rts;
  EXPECT_EQ(back, want);
  // Empty text succeeds and gives plain defaults even though `back` still held the previous
  // result, so a parse replaces rather than merges.
  ASSERT_TRUE(parse_hamlib_text("", back, note));
  EXPECT_EQ(back, HamlibSettings{});
}

TEST(HamlibSettingsFile, DamageGivesTheDefaultsAndOneNoteLine) {
  struct Case {
    std::string content;
    std::string note;
  };
  // Each note names the first bad line, counted from 1, and quotes the value. Non-printable bytes
  // are written as \xNN escapes, so the note stays one printable line. A NUL inside a value or a
  // 300-character value counts as not plain text.
  const std::vector<Case> cases = {
      {"model=1001\r\nnonsense\r\n", "line 2: \"nonsense\" is not key=value"},
      {"=5\n", "line 1: \"=5\" is not key=value"},
      {"model=abc\n", "line 1: model \"abc\" is not a model number"},
      {"model=0\n", "line 1: model \"0\" is not a model number"},
      {"model=-3\n", "line 1: model \"-3\" is not a model number"},
      {"speed=4800x\n", "line 1: speed \"4800x\" is not a baud rate"},
      {"speed=99999999999\n", "line 1: speed \"99999999999\" is not a baud rate"},
      {"ptt=VOX\n", "line 1: ptt \"VOX\" is not CAT, DTR, RTS or CM108"},
      {"route=serial\n", "line 1: route \"serial\" is neither direct nor rigctld"},
      {"port=70000\n", "line 1: port \"70000\" is not a TCP port"},
      {"host=a b\n", "line 1: host \"a b\" is not a host name or address"},
      {"host=\n", "line 1: host \"\" is not a host name or address"},
      {"model=1\nmodel=2\n", "line 2: model is given twice"},
      {std::string("device=/dev/tty\0USB0\n", 21), "line 1: device is not a plain text line"},
      {"device=" + std::string(300, 'x') + "\n", "line 1: device is not a plain text line"},
      {"\x7f\x45LF\x02\x01\x01", "line 1: \"\\x7FELF\\x02\\x01\\x01\" is not key=value"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    HamlibSettings s;
    // A non-default model before the call proves that a failure resets everything rather than
    // leaving a partial result.
    s.model = 77;
    std::string note;
    EXPECT_FALSE(parse_hamlib_text(c.content, s, note));
    // Keys that parsed before the damage are dropped too: the first case's model=1001 does not
    // survive.
    EXPECT_EQ(s, HamlibSettings{});
    EXPECT_EQ(note, c.note);
  }
}

TEST(HamlibSettingsFile, LoadAndSaveBesideTheSetupFile) {
  TempFolder dir;
  std::string note = "stale";
  // A file that does not exist gives defaults and an empty note.
  EXPECT_EQ(load_hamlib_settings(dir.path(), note), HamlibSettings{}) << "no file yet";
  EXPECT_EQ(note, "") << "a missing file is no damage";

  HamlibSettings s = rigctld_at(4999);
  ASSERT_TRUE(save_hamlib_settings(dir.path(), s));
  EXPECT_EQ(load_hamlib_settings(dir.path(), note), s);
  EXPECT_EQ(note, "");
  // After a save the folder holds only the settings file, so whatever the writer uses on the way
  // is gone.
  EXPECT_EQ(fs::directory_iterator(dir.path())->path().filename(), kHamlibFileName) << "no temporary file left";

  const fs::path file = hamlib_file_path(dir.path());
  std::ofstream(file, std::ios::binary | std::ios::trunc) << "model=1\nspeed=fast\n";
  EXPECT_EQ(load_hamlib_settings(dir.path(), note), HamlibSettings{});
  // The parser's line message is wrapped with the file name and a statement that defaults are
  // used.
  EXPECT_EQ(note,
            "QUORVEv022_hamlib.txt is damaged (line 2: speed \"fast\" is not a baud rate); the Hamlib "
            "settings start from their defaults");
  EXPECT_EQ(read_file(file), "model=1\nspeed=fast\n") << "a damaged file is left as it is";

  // The content is nothing but comment characters, so this rejection rests on the 16384-byte size
  // limit alone.
  std::ofstream(file, std::ios::binary | std::ios::trunc) << std::string(20000, '#');
  load_hamlib_settings(dir.path(), note);
  EXPECT_NE(note.find("larger than 16384 bytes"), std::string::npos) << note;

  fs::remove(file);
  // A folder under the settings file's name: load reports "not a file", and save fails rather than
  // removing it.
  fs::create_directory(file);
  load_hamlib_settings(dir.path(), note);
  EXPECT_NE(note.find("(not a file)"), std::string::npos) << note;
  EXPECT_FALSE(save_hamlib_settings(dir.path(), s)) << "a folder in the way is not replaced";
  EXPECT_TRUE(fs::is_directory(file));
  // Save does not create the folder it writes into.
  EXPECT_FALSE(save_hamlib_settings(dir.path() / "absent", s));
}

TEST(HamlibSettingsFile, RigOptionOfTheCommandLine) {
  struct Good {
    const char* text;
    HamlibRoute route;
    int model;
    std::string device;
    int speed;
    std::string host;
    int port;
  };
  const std::vector<Good> good = {
      {"hamlib:1", HamlibRoute::Direct, 1, "", 0, "127.0.0.1", 4532},
      {"hamlib:1001:/dev/ttyUSB0", HamlibRoute::Direct, 1001, "/dev/ttyUSB0", 0, "127.0.0.1", 4532},
      {"hamlib:3073:/dev/ttyUSB0:19200", HamlibRoute::Direct, 3073, "/dev/ttyUSB0", 19200, "127.0.0.1", 4532},
      {"hamlib:3073::9600", HamlibRoute::Direct, 3073, "", 9600, "127.0.0.1", 4532},
      {"hamlib:3073:/dev/serial/by-path/pci-0000:00:14.0-usb-0:1:1.0-port0", HamlibRoute::Direct, 3073,
       "/dev/serial/by-path/pci-0000:00:14.0-usb-0:1:1.0-port0", 0, "127.0.0.1", 4532},
      {"rigctld:127.0.0.1:4532", HamlibRoute::Rigctld, 1, "", 0, "127.0.0.1", 4532},
      {"rigctld:shack-pi:4533", HamlibRoute::Rigctld, 1, "", 0, "shack-pi", 4533},
      {"rigctld:localhost", HamlibRoute::Rigctld, 1, "", 0, "localhost", 4532},
      {"rigctld:[::1]:4540", HamlibRoute::Rigctld, 1, "", 0, "::1", 4540},
  };
  for (const Good& g : good) {
    SCOPED_TRACE(g.text);
    HamlibSettings s;
    std::string error;
    ASSERT_TRUE(parse_rig_option(g.text, s, error)) << error;
    EXPECT_EQ(s.route, g.route);
    EXPECT_EQ(s.model, g.model);
    EXPECT_EQ(s.device, g.device);
    EXPECT_EQ(s.speed, g.speed);
    EXPECT_EQ(s.host, g.host);
    EXPECT_EQ(s.port, g.port);
  }
  // Rejected: an empty, non-numeric or non-positive model, an out-of-range speed or port, an
  // unclosed bracket or text after it, a space in the host, any other prefix, and embedded
  // newlines. Each rejection must give a non-empty error of one line.
  for (const char* bad : {"", "hamlib", "hamlib:", "hamlib:x", "hamlib:0", "hamlib:-1", "hamlib:1:/dev/x:99999999",
                          "rigctld:", "rigctld:host:0", "rigctld:host:99999", "rigctld:host:port", "rigctld:[::1",
                          "rigctld:[::1]x", "rigctld:a b:4532", "COM3", "icom:7300", "hamlib:1\n2", "rigctld:[h\n", "rigctld:[h]\n",
                          "rigctld:host:4\n5", "icom\n7300"}) {
    HamlibSettings s;
    std::string error;
    EXPECT_FALSE(parse_rig_option(bad, s, error)) << bad;
    EXPECT_FALSE(error.empty()) << bad;
    EXPECT_EQ(error.find('\n'), std::string::npos) << bad;
  }
}

// ---- the dialog's Hamlib entry, on Hamlib's dummy radio ----

class HamlibDialogTest : public ::testing::Test {
 protected:
  // Members are built in declaration order, so `dir`, `line` and `rig` exist before `s` takes
  // their addresses and the folder path. They are destroyed after it.
  TempFolder dir;
  MemorySerialLine line;
  HamlibRig rig;
  Station s{StationPorts{nullptr, &line, nullptr, dir.path(), &rig}};
  HeadlessUi ui;
  void SetUp() override {
    // Index 6 is a table radio, so the Hamlib entry starts out unchosen.
    use_9600_8n1_and_a_clear_channel(s);
    s.setup.rigIndex = 6;
  }
  // The UI accumulates boxes across calls, which is why the loops below clear `messageBoxes`
  // before each case.
  Boxes boxes() {
    s.ui().deliver(ui);
    return ui.messageBoxes;
  }
};

TEST_F(HamlibDialogTest, TheLastRigEntryKeysTheDummyRadioAroundATransmission) {
  // A table radio on the serial line first.
  ptt_cat_choose(s, PttMethod::Cat);
  // The second argument is the port number and the last is the rig index: table radio 6 on port 2
  // holds the serial line open before the Hamlib apply.
  ASSERT_TRUE(ptt_cat_apply(s, 2, "COM2", 6));

  PttCatDialogState d = ptt_cat_dialog_open(s);
  // The Hamlib entry is appended after the whole table, so its index equals the table's size and
  // every table index stays where it was.
  ASSERT_EQ(d.rigs.size(), RigTable.size() + 1);
  EXPECT_EQ(d.rigs[6], "76,ICOM 7200") << "the table keeps its positions";
  EXPECT_EQ(d.rigs.back(), kHamlibRigListText);
  EXPECT_EQ(static_cast<int>(d.rigs.size()) - 1, kHamlibRigPosition);
  ASSERT_TRUE(d.hamlib.available);
  EXPECT_EQ(d.hamlib.settings, HamlibSettings{});
  EXPECT_EQ(d.hamlib.note, "");
  const std::vector<std::string> pttTypes = {"CAT", "DTR", "RTS", "CM108"};
  EXPECT_EQ(d.hamlib.pttTypes, pttTypes);
  // The default settings name model 1, so the model list opens on Hamlib's dummy radio.
  ASSERT_GE(d.hamlib.modelSelection, 0);
  EXPECT_EQ(d.hamlib.models[static_cast<std::size_t>(d.hamlib.modelSelection)], (RigModel{1, "Hamlib", "Dummy"}));
  EXPECT_GT(d.hamlib.models.size(), 100u);

  // Applying the Hamlib entry records port 3 and closes the serial line. It also saves the
  // settings file that the load below reads back.
  ASSERT_TRUE(ptt_cat_apply_hamlib(s, 3, dummy_radio()));
  ptt_cat_dialog_closed(s);
  EXPECT_TRUE(boxes().empty());
  EXPECT_EQ(s.setup.rigIndex, kHamlibRigPosition);
  EXPECT_EQ(s.setup.comPort, 3);
  EXPECT_FALSE(line.is_open()) << "the serial line let go of the radio";
  EXPECT_TRUE(rig.is_open());
  EXPECT_EQ(ui.count(UiRequest::FocusTransmitPane), 2);
  std::string note;
  EXPECT_EQ(load_hamlib_settings(dir.path(), note), dummy_radio()) << "the choices were saved";

  // TX keys, RX releases, Pause releases; the serial line sees nothing.
  line.events.clear();
  s.transmit_type("hi");
  s.command(kCmdTx);
  // `read_ptt` asks the dummy radio itself, so these checks see the real keying state rather than
  // the station's own flag.
  EXPECT_EQ(rig.read_ptt(), std::optional<bool>(true));
  s.command(kCmdRx);
  EXPECT_EQ(rig.read_ptt(), std::optional<bool>(false));
  s.command(kCmdTx);
  EXPECT_EQ(rig.read_ptt(), std::optional<bool>(true));
  s.command(kCmdPause);
  EXPECT_EQ(rig.read_ptt(), std::optional<bool>(false));
  EXPECT_TRUE(line.events.empty());

  // Applying a table radio again closes the Hamlib connection.
  ASSERT_TRUE(ptt_cat_apply(s, 2, "COM2", 6));
  EXPECT_FALSE(rig.is_open());
  EXPECT_EQ(s.setup.rigIndex, 6);
  key_radio(s);
  // Back on the table radio, keying writes that radio's CAT command to the serial line again.
  EXPECT_EQ(line.log().back(), "write FE FE 76 E0 1C 00 01 FD");

  // The stored rigIndex of the Hamlib entry applies the stored choices.
  ASSERT_TRUE(ptt_cat_apply(s, 2, "COM2", kHamlibRigPosition));
  EXPECT_TRUE(rig.is_open());
  EXPECT_EQ(ptt_cat_dialog_open(s).rigSelection, kHamlibRigPosition);
  // Closing down while transmitting releases the radio and disconnects.
  s.command(kCmdTx);
  close_radio_ports(s);
  EXPECT_FALSE(rig.is_open());
}

TEST_F(HamlibDialogTest, ARadioThatCannotBeReachedShowsTheComportMessage) {
  // A port on which nothing listens, so connecting to rigctld there is refused.
  const int closedPort = RigctldProcess::free_port();
  HamlibSettings unknownModel = dummy_radio();
  unknownModel.model = 999999;
  HamlibSettings noHidraw = dummy_radio();
  noHidraw.ptt = HamlibPtt::Cm108;
  noHidraw.pttDevice = "/dev/quorvel-no-hidraw";
  HamlibSettings badSpeed = dummy_radio();
  badSpeed.speed = -5;
  struct Case {
    const char* name;
    HamlibSettings settings;
    std::string why;
  };
  const std::vector<Case> cases = {
      {"no rigctld listens", rigctld_at(closedPort), "rigctld at 127.0.0.1:" + std::to_string(closedPort)},
      {"unknown model", unknownModel, "Hamlib knows no model 999999"},
      {"CM108 device absent", noHidraw, "PTT by CM108 on /dev/quorvel-no-hidraw"},
      {"speed", badSpeed, "speed -5 is not a baud rate"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts with a table radio holding the serial line, which shows that a failed
    // Hamlib apply still closes the previous port.
    ASSERT_TRUE(ptt_cat_apply(s, 2, "COM2", 6));
    ui.messageBoxes.clear();
    // The port number is recorded even though the apply fails, while the rig index keeps its old
    // value.
    EXPECT_FALSE(ptt_cat_apply_hamlib(s, 5, c.settings)) << "the dialog stays open";
    EXPECT_EQ(boxes(), kComportMessage);
    EXPECT_FALSE(line.is_open()) << "the previous port was closed";
    EXPECT_FALSE(rig.is_open());
    EXPECT_EQ(s.setup.rigIndex, 6) << "the rig choice is not applied";
    EXPECT_EQ(s.setup.comPort, 5);
    const PttCatDialogState d = ptt_cat_dialog_open(s);
    // The rejected fields are offered again, and `lastError` names the cause in words.
    EXPECT_EQ(d.hamlib.settings, c.settings) << "the fields are remembered";
    EXPECT_NE(d.hamlib.lastError.find(c.why), std::string::npos) << d.hamlib.lastError;
    key_radio(s);  // nothing is open: nothing happens
    EXPECT_FALSE(line.is_open());
  }
  // A station without a Hamlib port behaves like one that cannot reach the radio.
  Station bare(StationPorts{nullptr, nullptr, nullptr, dir.path()});
  HeadlessUi bareUi;
  EXPECT_FALSE(ptt_cat_dialog_open(bare).hamlib.available);
  EXPECT_FALSE(ptt_cat_apply_hamlib(bare, 1, dummy_radio()));
  bare.ui().deliver(bareUi);
  EXPECT_EQ(bareUi.messageBoxes, kComportMessage);
}

TEST_F(HamlibDialogTest, ADamagedSettingsFileGivesDefaultsAndOneNoteOnce) {
  std::ofstream(hamlib_file_path(dir.path()), std::ios::binary) << "route=rigctld\nport=huge\n";
  PttCatDialogState d = ptt_cat_dialog_open(s);
  EXPECT_EQ(d.hamlib.settings, HamlibSettings{});
  EXPECT_EQ(d.hamlib.note,
            "QUORVEv022_hamlib.txt is damaged (line 2: port \"huge\" is not a TCP port); the "
            "Hamlib settings start from their defaults");
  // The second opening gets an empty note, so the note is handed out only once.
  EXPECT_EQ(ptt_cat_dialog_open(s).hamlib.note, "") << "the note is shown once";
  // A successful apply rewrites the damaged file, after which it loads without a note.
  ASSERT_TRUE(ptt_cat_apply_hamlib(s, 1, dummy_radio()));
  std::string note;
  EXPECT_EQ(load_hamlib_settings(dir.path(), note), dummy_radio());
  EXPECT_EQ(note, "") << "Apply replaced the damaged file";
}

// The stored choice of the last run connects at start, only when the
// Hamlib entry was the one applied, and a radio already open is left as it
// is (jvkmodem opens its own before the station starts).
TEST_F(HamlibDialogTest, TheHamlibEntryOfTheLastRunConnectsAtStart) {
  ASSERT_TRUE(save_hamlib_settings(dir.path(), dummy_radio()));
  // The file holds the dummy radio, but rig index 6 is a table radio, so nothing connects.
  EXPECT_FALSE(hamlib_connect_at_start(s)) << "rigIndex 6: a table radio";
  EXPECT_FALSE(rig.is_open());
  s.setup.rigIndex = kHamlibRigPosition;
  EXPECT_TRUE(hamlib_connect_at_start(s)) << rig.last_error();
  EXPECT_TRUE(rig.is_open());
  key_radio(s);
  EXPECT_EQ(rig.read_ptt(), std::optional<bool>(true));
  // It returns false for a rig that is already open and does not reopen it: the keyed PTT
  // survives.
  EXPECT_FALSE(hamlib_connect_at_start(s)) << "already open";
  EXPECT_EQ(rig.read_ptt(), std::optional<bool>(true)) << "not reopened";
  unkey_radio(s);
  close_radio_ports(s);

  // A radio that cannot be reached at start says nothing until the dialog.
  ASSERT_TRUE(save_hamlib_settings(dir.path(), rigctld_at(RigctldProcess::free_port())));
  // The new station shares `line` and `rig`; the rig was closed just above.
  Station next{StationPorts{nullptr, &line, nullptr, dir.path(), &rig}};
  next.setup.rigIndex = kHamlibRigPosition;
  EXPECT_FALSE(hamlib_connect_at_start(next));
  HeadlessUi nextUi;
  next.ui().deliver(nextUi);
  // A failure at start puts up no box; the reason waits in `lastError` for the dialog.
  EXPECT_TRUE(nextUi.messageBoxes.empty());
  EXPECT_NE(ptt_cat_dialog_open(next).hamlib.lastError.find("rigctld at 127.0.0.1"), std::string::npos);
}

// The ports the dialog offers: the stable /dev/serial/by-id names first,
// then the USB serial devices none of them points at; the hidraw devices
// for CM108.
TEST(HamlibDeviceNames, ByIdFirstThenUnlinkedUsbPortsAndTheHidrawDevices) {
  TempFolder dev;
  const fs::path root = dev.path();
  // An imitation /dev tree of empty files. ttyS0 and the malformed ttyUSBx are expected nowhere in
  // the result.
  for (const char* name : {"ttyUSB0", "ttyUSB1", "ttyUSB10", "ttyUSB2", "ttyACM0", "ttyS0", "hidraw0", "hidraw10",
                           "hidraw2", "ttyUSBx"})
    std::ofstream(root / name) << "";
  fs::create_directories(root / "serial" / "by-id");
  fs::create_symlink("../../ttyUSB1", root / "serial" / "by-id" / "usb-Silicon_Labs_CP2102-if00-port0");
  fs::create_symlink("../../ttyACM0", root / "serial" / "by-id" / "usb-Icom_IC-7300_02012345-if00");
  const std::string by = (root / "serial" / "by-id").string() + "/";
  // The by-id links come first, sorted by name. After them come the ttyUSB devices no link points
  // at, in numeric order so that 2 precedes 10. ttyUSB1 and ttyACM0 appear only through their
  // links.
  const std::vector<std::string> ports = {by + "usb-Icom_IC-7300_02012345-if00",
                                          by + "usb-Silicon_Labs_CP2102-if00-port0", (root / "ttyUSB0").string(),
                                          (root / "ttyUSB2").string(), (root / "ttyUSB10").string()};
  EXPECT_EQ(hamlib_port_names(root), ports);
  // The hidraw devices are also sorted by number, not as text.
  const std::vector<std::string> hid = {(root / "hidraw0").string(), (root / "hidraw2").string(),
                                        (root / "hidraw10").string()};
  EXPECT_EQ(hamlib_hid_names(root), hid);
  // A root that does not exist gives an empty list rather than an error.
  EXPECT_TRUE(hamlib_port_names(root / "absent").empty());
}

// ---- a shared rigctld ----

class RigctldTest : public HamlibDialogTest {
 protected:
  SimulatedAudioDevice audio;
  // `audio` is declared first because `live` stores its address. This station has no serial line,
  // so only the Hamlib rig can key.
  Station live{StationPorts{&audio, nullptr, nullptr, dir.path(), &rig}};
  void SetUp() override {
    live.setup.profile.callsign = "G4ABC";
    live.receiver.SquelchLevel = 425;
    live.receiver.SignalLevel = 1000;
    audio.initialize();
    audio.open_stream(Stream::Input, 0, 0, &live);
    audio.open_stream(Stream::Output, 0, 0, &live);
    audio.start_stream(Stream::Input);
  }
};

TEST_F(RigctldTest, ATransmissionKeysTheRadioThatAnotherProgramShares) {
  RigctldProcess rigctld;
  // The test is skipped, not failed, where rigctld cannot be started on this machine.
  if (!rigctld.ready()) GTEST_SKIP() << "rigctld could not be started";
  ASSERT_TRUE(ptt_cat_apply_hamlib(live, 1, rigctld_at(rigctld.port()))) << rig.last_error();
  // `rigctl_ptt` queries rigctld through a separate client, standing in for the other program that
  // shares the radio.
  EXPECT_EQ(rigctld.rigctl_ptt(), "0");
  live.transmit_type("cq");
  live.command(kCmdTx);
  ASSERT_TRUE(live.txrx.transmitting.load());
  EXPECT_EQ(rigctld.rigctl_ptt(), "1") << "keyed while the tones go out";
  play_until_receiving(live, audio, ui);
  ASSERT_TRUE(live.txrx.receiving.load());
  EXPECT_EQ(live.transmit_text(), "") << "the whole text went out";
  // The unkeying happens once the playout has returned to receive, not when the text runs out.
  EXPECT_EQ(rigctld.rigctl_ptt(), "0") << "released once back to receive";
  EXPECT_EQ(rig.last_error(), "");
}

// A rigctld that crashes (its connection closes) or freezes (it answers
// nothing) while the radio is keyed.
TEST_F(RigctldTest, ARigctldThatVanishesMidTransmissionIsIgnoredWithoutHanging) {
  for (const bool crash : {true, false}) {
    SCOPED_TRACE(crash ? "crashed" : "frozen");
    RigctldProcess rigctld;
    if (!rigctld.ready()) GTEST_SKIP() << "rigctld could not be started";
    ASSERT_TRUE(ptt_cat_apply_hamlib(live, 1, rigctld_at(rigctld.port())));
    live.transmit_type("cq cq");
    live.command(kCmdTx);
    ASSERT_EQ(rigctld.rigctl_ptt(), "1");
    if (crash)
      rigctld.stop();
    else
      rigctld.freeze();
    // The release fails; like any keying error it is not reported, and the
    // station goes back to receive. A hang fails the test instead of the run.
    auto done = std::async(std::launch::async, [&] {
      play_until_receiving(live, audio, ui);
      // A later transmission fails the same quiet way; closing does not hang either.
      live.command(kCmdTx);
      live.command(kCmdPause);
      close_radio_ports(live);
    });
    // The future returned by std::async blocks in its destructor until the task ends, so on a hang
    // the process flushes its output and exits at once instead of returning.
    if (done.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
      ADD_FAILURE() << "keying a vanished rigctld hangs";
      std::fflush(nullptr);
      std::_Exit(1);
    }
    EXPECT_TRUE(live.txrx.paused.load());
    live.ui().deliver(ui);
    EXPECT_TRUE(ui.messageBoxes.empty());
    EXPECT_FALSE(rig.is_open());
    // The release failure leaves no box, but it is recorded in `last_error` and the rig ends
    // closed.
    EXPECT_NE(rig.last_error().find("releasing the radio failed"), std::string::npos) << rig.last_error();
  }
}

// ---- the dial, read in the rig-control helper ----

// What a dial listener heard, and on which thread.
class DialLog {
 public:
  DialListener listener() {
    // The lambda captures `this`, so the log must outlive every call of the listener. It stores
    // the thread of the latest call for the off-thread check.
    return [this](std::optional<double> mhz, std::string_view mode) {
      std::lock_guard lock(mutex_);
      heard_.emplace_back(mhz, std::string(mode));
      thread_ = std::this_thread::get_id();
      changed_.notify_all();
    };
  }
  // Waits at most `limit` until the last reading is `mhz` (nothing: no
  // reading) with `mode` (any when null).
  bool wait_last(std::optional<double> mhz, const char* mode, std::chrono::seconds limit) {
    // Frequencies match within 1e-6 MHz. An empty expectation matches only an empty reading,
    // because `!f` is reached only when both sides agree on emptiness.
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] {
      if (heard_.empty()) return false;
      const auto& [f, m] = heard_.back();
      const bool sameFrequency = f.has_value() == mhz.has_value() && (!f || std::fabs(*f - *mhz) < 1e-6);
      return sameFrequency && (!mode || m == mode);
    });
  }
  std::size_t count() {
    std::lock_guard lock(mutex_);
    return heard_.size();
  }
  std::thread::id thread() {
    std::lock_guard lock(mutex_);
    return thread_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::pair<std::optional<double>, std::string>> heard_;
  std::thread::id thread_;
};

// Each change of the dial reaches the listener, off the caller's thread; a
// rigctld that stops answering leaves the last reading standing and the
// keying as it was once it answers again; closing leaves no reading.
TEST(IsolatedRigDial, TheDialReachesTheListenerAndAFrozenRigctldOnlyMakesItStale) {
  using namespace std::chrono_literals;
  RigctldProcess rigctld;
  if (!rigctld.ready()) GTEST_SKIP() << "rigctld could not be started";
  // rigctl's F takes hertz while the listener reports megahertz: 14078000 Hz is heard as 14.078.
  // An empty reply means rigctld accepted the command.
  ASSERT_EQ(rigctld.rigctl("F 14078000"), "");
  ASSERT_EQ(rigctld.rigctl("M USB 2400"), "");
  DialLog dial;
  IsolatedHamlibRig rig(QUORVEL_RIG_PATH);
  rig.set_dial_listener(dial.listener());
  ASSERT_TRUE(rig.open(rigctld_at(rigctld.port()))) << rig.last_error();
  EXPECT_TRUE(dial.wait_last(14.078, "USB", 10s));
  // The listener is called from the helper's own thread, never from the caller's.
  EXPECT_NE(dial.thread(), std::this_thread::get_id());
  ASSERT_EQ(rigctld.rigctl("F 7044000"), "");
  EXPECT_TRUE(dial.wait_last(7.044, "USB", 10s));

  rigctld.freeze();
  // During the four silent seconds the last reading is expected to stay unchanged.
  std::this_thread::sleep_for(4s);
  EXPECT_TRUE(dial.wait_last(7.044, "USB", 0s)) << "a silent radio leaves the reading standing";
  rigctld.thaw();
  EXPECT_TRUE(rig.set_ptt(true)) << rig.last_error();
  EXPECT_EQ(rigctld.rigctl_ptt(), "1");
  EXPECT_TRUE(rig.set_ptt(false)) << rig.last_error();
  ASSERT_EQ(rigctld.rigctl("F 3588000"), "");
  // The long limit gives the helper time to notice that the radio answers again and read it anew.
  EXPECT_TRUE(dial.wait_last(3.588, nullptr, 40s)) << "read again once it answers";

  rig.close();
  // Closing ends with an empty reading, so a listener does not keep a stale frequency.
  EXPECT_TRUE(dial.wait_last(std::nullopt, nullptr, 0s)) << "no reading without a radio";

  // The radio on the direct route (Hamlib's dummy) is read as well; without
  // a listener the helper reads nothing.
  ASSERT_TRUE(rig.open(dummy_radio())) << rig.last_error();
  EXPECT_TRUE(dial.wait_last(145.0, "FM", 10s)) << "the dummy's own dial";
  // An empty listener replaces the old one; the count below shows that closing then calls nothing.
  rig.set_dial_listener({});
  const std::size_t heard = dial.count();
  rig.close();
  EXPECT_EQ(dial.count(), heard) << "a removed listener is not called";
}

// ---- a CAT radio on a serial line ----

// Hamlib's FT-847 model writes its five-byte commands to a pseudo-terminal
// whose far end the test reads: the same PTT commands as the table's FT847
// entry, after Hamlib's own CAT ON at opening, and CAT OFF at closing.
TEST_F(HamlibDialogTest, ACatRadioOnAPseudoTerminalGetsItsPttCommands) {
  PtyPair pty;
  // The test is skipped where socat is unavailable, since it provides the pseudo-terminal pair.
  if (!pty.ready()) GTEST_SKIP() << "socat could not make a pseudo-terminal pair";
  pty.far();
  HamlibSettings ft847;
  ft847.model = 1001;
  ft847.device = pty.near_device();
  ft847.speed = 57600;
  ASSERT_TRUE(ptt_cat_apply_hamlib(s, 1, ft847)) << rig.last_error();
  using Bytes = PtyPair::Bytes;
  const Bytes opened = pty.read_far(0);
  // Opening may write more than five bytes; only the first command, CAT ON, is compared.
  ASSERT_GE(opened.size(), 5u);
  EXPECT_EQ(Bytes(opened.begin(), opened.begin() + 5), (Bytes{0, 0, 0, 0, 0x00})) << "CAT ON";
  key_radio(s);
  EXPECT_EQ(pty.read_far(5), (Bytes{0, 0, 0, 0, 0x08}));
  unkey_radio(s);
  const Bytes released = pty.read_far(5);
  ASSERT_EQ(released.size(), 5u);
  // Only the last byte of the release command is compared, while its length must still be exactly
  // five.
  EXPECT_EQ(released.back(), 0x88);
  close_radio_ports(s);
  EXPECT_EQ(pty.read_far(5), (Bytes{0, 0, 0, 0, 0x80})) << "CAT OFF";
}

}  // namespace
}  // namespace quorvel
