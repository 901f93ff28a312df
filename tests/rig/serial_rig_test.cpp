/*
 * Tests serial-port keying of the radio at three levels: `TermiosSerialLine` on a real
 * pseudo-terminal pair read back through `PtyPair`, COM-name mapping over a throwaway device
 * folder, and the PTT/CAT dialog against `MemorySerialLine`, which records every open, modem-line
 * change and write. The dialog tests follow the order the station expects: `ptt_cat_dialog_open`,
 * then `ptt_cat_choose`, `ptt_cat_apply` and `ptt_cat_dialog_closed`, then `key_radio` and
 * `unkey_radio`. Message boxes and focus requests are queued by the station and reach a
 * `HeadlessUi` only when `s.ui().deliver(ui)` is called. Tests that need socat skip when no
 * pseudo-terminal pair could be made.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <string>
#include <vector>

#include "station/headless_ui.h"
#include "station/station.h"
#include "station/rig_control.h"
#include "rig/serial_line.h"
#include "rig/termios_serial_line.h"
#include "tests/rig/pty_pair.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// Copies each character as one byte with no terminator, so text_bytes("TX;") is three bytes.
Bytes text_bytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

// CAT bytes written through a real serial device: the dialog with each
// method and rig, then TX and RX keying, read back on the far end.
TEST(RigControl, CatCommandsThroughAPseudoTerminal) {
  PtyPair pty;
  if (!pty.ready()) GTEST_SKIP() << "socat could not make a pseudo-terminal pair";
  pty.far();  // open the far end before anything is written
  const Bytes icomTx = {0xFE, 0xFE, 0x76, 0xE0, 0x1C, 0x00, 0x01, 0xFD};
  const Bytes icomRx = {0xFE, 0xFE, 0x76, 0xE0, 0x1C, 0x00, 0x00, 0xFD};
  struct Case {
    const char* name;
    PttMethod method;
    int rig;
    std::string fileTx, fileRx;
    Bytes tx, rx;
  };
  // Each case gives the bytes expected at the far end on key and on unkey. File commands cut into
  // two-character pairs go through parse_hex_pair: "TX1;" gives "TX"→0 and "1;"→1. "fe-1 a" gives
  // "fe", "-1"→0xFF and " a"→0x0A. A 17-character command keeps 8 pairs and drops the last
  // character. "TX;" and "RX;" go out as text.
  const std::vector<Case> cases = {
      {"ICOM 7200", PttMethod::Cat, 6, "", "", icomTx, icomRx},
      {"ICOM 746PRO",
       PttMethod::Cat,
       0,
       "",
       "",
       {0xFE, 0xFE, 0x66, 0xE0, 0x1C, 0x00, 0x01, 0xFD},
       {0xFE, 0xFE, 0x66, 0xE0, 0x1C, 0x00, 0x00, 0xFD}},
      {"Kenwood older", PttMethod::Cat, 12, "", "", text_bytes("TX;"), text_bytes("RX;")},
      {"Kenwood newer", PttMethod::Cat, 13, "", "", text_bytes("TX1;"), text_bytes("RX;")},
      {"Yaesu FTDX3000", PttMethod::Cat, 14, "", "", text_bytes("TX1;"), text_bytes("TX0;")},
      {"Yaesu FT1000", PttMethod::Cat, 15, "", "", {0, 0, 0, 1, 0x0F}, {0, 0, 0, 0, 0x0F}},
      {"Yaesu FT847", PttMethod::Cat, 16, "", "", {0, 0, 0, 0, 0x08}, {0, 0, 0, 0, 0x88}},
      {"file, default commands", PttMethod::CatFromFile, 14, "FEFE76E01C0001FD", "FEFE76E01C0000FD", icomTx, icomRx},
      {"file, text commands", PttMethod::CatFromFile, 6, "TX;", "RX;", text_bytes("TX;"), text_bytes("RX;")},
      {"file, text with digits reads as pairs", PttMethod::CatFromFile, 6, "TX1;", "TX0;", {0x00, 0x01}, {0x00, 0x00}},
      {"file, odd length loses its last character", PttMethod::CatFromFile, 14, "FEFE76E01C0001FDA",
       "FEFE76E01C0000FD7", icomTx, icomRx},
      {"file, lower-case digits and signs",
       PttMethod::CatFromFile,
       14,
       "fe-1 a",
       "+f0x",
       {0xFE, 0xFF, 0x0A},
       {0x0F, 0x00}},
      // Mixed kinds: each direction is sent as its own kind.
      {"file, hex TX and text RX", PttMethod::CatFromFile, 6, "FEFE", "RX;", {0xFE, 0xFE}, text_bytes("RX;")},
      {"file, text TX and hex RX", PttMethod::CatFromFile, 14, "TX;", "FEFD", text_bytes("TX;"), {0xFE, 0xFD}},
      {"PTT writes nothing", PttMethod::Ptt, 6, "", "", {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh line, station and UI for every case, so no port, mode or command from an earlier
    // case can leak into this one.
    TermiosSerialLine line;
    Station s(StationPorts{nullptr, &line, nullptr, "."});
    HeadlessUi ui;
    s.setup.baudRate = 9600;
    s.setup.parity = "N";
    s.setup.dataBits = 8;
    s.setup.stopBits = 1;
    s.setup.profile.catTxCommand = c.fileTx;
    s.setup.profile.catRxCommand = c.fileRx;
    ptt_cat_choose(s, c.method);
    // Gets the pseudo-terminal's path in place of a COM name while still recording 3 as the port
    // number, as the checks below show.
    ASSERT_TRUE(ptt_cat_apply(s, 3, pty.near_device(), c.rig));
    ptt_cat_dialog_closed(s);
    s.ui().deliver(ui);
    // A pseudo-terminal has no modem lines: that is not reported.
    EXPECT_TRUE(ui.messageBoxes.empty());
    EXPECT_EQ(s.setup.comPort, 3);
    EXPECT_EQ(s.setup.rigIndex, c.rig);
    key_radio(s);
    // read_far stops once the expected number of bytes has come. For the "PTT writes nothing" case
    // the size is 0, which turns into a 50 ms drain that must find nothing.
    EXPECT_EQ(pty.read_far(c.tx.size()), c.tx);
    unkey_radio(s);
    EXPECT_EQ(pty.read_far(c.rx.size()), c.rx);
    // A final short drain catches bytes sent twice or sent after the expected ones.
    EXPECT_TRUE(pty.read_far(0).empty()) << "nothing more arrives";
  }
}

// While the first line holds the device, a second open must fail. After first.close() the very
// same second object opens, so a refused open leaves the object reusable.
TEST(SerialLine, PortIsOpenedExclusivelyAndCarriesBytesBothAfterReopening) {
  PtyPair pty;
  if (!pty.ready()) GTEST_SKIP() << "socat could not make a pseudo-terminal pair";
  pty.far();
  SerialSettings settings;
  settings.portName = pty.near_device();
  TermiosSerialLine first, second;
  ASSERT_TRUE(first.open(settings));
  EXPECT_FALSE(second.open(settings)) << "a port in use is refused";
  EXPECT_FALSE(second.is_open());
  // A pseudo-terminal has no modem lines, so DTR and RTS report Unsupported rather than Failed,
  // which keeps them out of the error messages in the test above.
  EXPECT_EQ(first.set_dtr(true), LineControl::Unsupported);
  EXPECT_EQ(first.set_rts(false), LineControl::Unsupported);
  // Every byte value goes through unchanged (raw mode: no CR/LF mapping).
  Bytes all(256);
  for (int i = 0; i < 256; ++i) all[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
  EXPECT_TRUE(first.write(all.data(), all.size()));
  EXPECT_EQ(pty.read_far(all.size()), all);
  first.close();
  // Once closed, even a one-byte write reports failure.
  EXPECT_FALSE(first.write(all.data(), 1));
  ASSERT_TRUE(second.open(settings));
  const Bytes b = text_bytes("TX;");
  EXPECT_TRUE(second.write(b.data(), b.size()));
  EXPECT_EQ(pty.read_far(3), b);
}

TEST(SerialLine, SettingsAndNamesThatCannotBeOpened) {
  SerialSettings ok;
  // Every case below must fail. /dev/null already fails as "not a terminal", so the other cases
  // only add one setting or name on top of it.
  ok.portName = "/dev/null";  // exists, but is no serial port
  struct Case {
    const char* name;
    std::function<void(SerialSettings&)> change;
  };
  const std::vector<Case> cases = {
      {"not a terminal", [](SerialSettings&) {}},
      {"parity letter", [](SerialSettings& s) { s.parity = 'M'; }},
      {"parity zero", [](SerialSettings& s) { s.parity = '\0'; }},
      {"stop bits 0", [](SerialSettings& s) { s.stopBits = 0; }},
      {"stop bits 3", [](SerialSettings& s) { s.stopBits = 3; }},
      {"flow letter", [](SerialSettings& s) { s.flow = 'D'; }},
      {"COM0", [](SerialSettings& s) { s.portName = "COM0"; }},
      {"absent device", [](SerialSettings& s) { s.portName = "/dev/quorvel-no-such-port"; }},
      {"outside /dev", [](SerialSettings& s) { s.portName = "/dev/../etc/passwd"; }},
      {"relative path", [](SerialSettings& s) { s.portName = "ttyS0"; }},
      {"empty name", [](SerialSettings& s) { s.portName = ""; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SerialSettings s = ok;
    c.change(s);
    TermiosSerialLine line;
    EXPECT_FALSE(line.open(s));
    EXPECT_FALSE(line.is_open());
  }
  // valid_serial_settings judges the values alone, not the device, so the /dev/null base passes.
  // Lower-case 'e' and 'x', 2 stop bits and 5 data bits are all accepted.
  EXPECT_TRUE(valid_serial_settings(ok));
  SerialSettings lower = ok;
  lower.parity = 'e';
  lower.flow = 'x';
  lower.stopBits = 2;
  lower.dataBits = 5;
  EXPECT_TRUE(valid_serial_settings(lower));
}

// Speeds with and without a B* constant and the stop bits, as the opened
// port holds them (a pseudo-terminal keeps those; it always reports eight
// data bits and no parity). Each case follows the one before on the same
// device, so a standard rate after an arbitrary one is covered too. What
// the port cannot take leaves it open, with one note naming the setting.
TEST(SerialLine, UnusualRatesOpenAndReadBackFromThePort) {
  PtyPair pty;
  if (!pty.ready()) GTEST_SKIP() << "socat could not make a pseudo-terminal pair";
  struct Case {
    int baud, dataBits, stopBits;
    char parity;
  };
  for (const Case& c : {Case{14400, 8, 2, 'N'}, Case{128000, 7, 1, 'E'}, Case{256000, 8, 2, 'O'}, Case{9600, 8, 1, 'N'},
                        Case{115200, 5, 2, 'N'}, Case{31250, 8, 1, 'e'}}) {
    SCOPED_TRACE(std::to_string(c.baud) + " " + std::to_string(c.dataBits) + c.parity + std::to_string(c.stopBits));
    SerialSettings settings;
    settings.portName = pty.near_device();
    settings.baudRate = c.baud;
    settings.dataBits = c.dataBits;
    settings.stopBits = c.stopBits;
    settings.parity = c.parity;
    TermiosSerialLine line;
    // An empty note means the port took every setting. The later loop shows a non-empty note when
    // it does not.
    ASSERT_TRUE(line.open(settings));
    EXPECT_EQ(line.open_note(), "");
    const auto back = line.read_back();
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->speed, c.baud);
    EXPECT_EQ(back->inputSpeed, c.baud);
    EXPECT_EQ(back->stopBits, c.stopBits);
  }
  // The far end is opened only now, since the loop above writes nothing and the loop below reads
  // what it writes.
  pty.far();
  struct Unusable {
    int baud, dataBits;
    std::string note;
  };
  const std::string dev = pty.near_device();
  // Both settings still open the port. The note names each refused setting, data bits before baud
  // rate, and names the device path as given.
  for (const Unusable& u :
       {Unusable{0, 8, "Cannot set baud rate 0 on " + dev + "; the port is open for DTR/RTS keying"},
        Unusable{-9600, 9,
                 "Cannot set data bits 9 and baud rate -9600 on " + dev + "; the port is open for DTR/RTS keying"}}) {
    SerialSettings settings;
    settings.portName = dev;
    settings.baudRate = u.baud;
    settings.dataBits = u.dataBits;
    TermiosSerialLine line;
    ASSERT_TRUE(line.open(settings)) << u.note;
    EXPECT_EQ(line.open_note(), u.note);
    const Bytes b = text_bytes("TX;");
    EXPECT_TRUE(line.write(b.data(), b.size())) << "the port still carries bytes";
    EXPECT_EQ(pty.read_far(3), b);
  }
}

// A fake device folder made of plain files. Dangling links and names such as ttyUSBx, tty0 and
// null must not count as serial devices.
TEST(SerialLine, ComNamesMapOntoTheDevicesInAStableOrder) {
  char dir[] = "/tmp/quorvel-dev-XXXXXX";
  const fs::path root = ::mkdtemp(dir);
  for (const char* name : {"ttyS1", "ttyS0", "ttyUSB10", "ttyUSB2", "ttyUSB0", "ttyACM0", "ttyUSBx", "tty0", "null"})
    std::ofstream(root / name) << "";
  fs::create_directories(root / "serial" / "by-id");
  fs::create_symlink("../../ttyUSB2", root / "serial" / "by-id" / "usb-Radio_B");
  fs::create_symlink("../../ttyACM0", root / "serial" / "by-id" / "usb-Radio_A");
  fs::create_symlink("../../gone", root / "serial" / "by-id" / "usb-Unplugged");
  // The expected paths are built from the resolved folder, since the /tmp path mkdtemp returns may
  // itself pass through a link.
  const fs::path r = fs::canonical(root);
  // Order traced from the setup: by-id links sorted by link name come first (Radio_A→ttyACM0,
  // Radio_B→ttyUSB2). The remaining ttyUSB devices follow in numeric order (0 before 10), then
  // ttyS0 and ttyS1.
  const std::vector<fs::path> want = {r / "ttyACM0",  r / "ttyUSB2", r / "ttyUSB0",
                                      r / "ttyUSB10", r / "ttyS0",   r / "ttyS1"};
  EXPECT_EQ(serial_devices(root), want);
  // COMn is the nth entry counting from 1, so COM4 is ttyUSB10. COM7 lies beyond the six entries
  // and, like COM0, gives an empty path.
  EXPECT_EQ(serial_device_for("COM1", root), r / "ttyACM0");
  EXPECT_EQ(serial_device_for("COM4", root), r / "ttyUSB10");
  EXPECT_EQ(serial_device_for("COM6", root), r / "ttyS1");
  for (const char* none : {"COM0", "COM7", "COM99", "COM", "COM-1", "COM1x", "com1", "LPT1", "", "/dev/../tmp/x"})
    EXPECT_EQ(serial_device_for(none, root), fs::path()) << none;
  // An absolute /dev path passes through unchanged even though it is not in the fake folder;
  // "/dev/../tmp/x" above is refused.
  EXPECT_EQ(serial_device_for("/dev/pts/3", root), fs::path("/dev/pts/3"));
  fs::remove_all(root);
}

TEST(RigControl, RigValuesAndHexPairs) {
  struct Pair {
    const char* text;
    long value;
  };
  // Reads up to two characters as a hex number. A leading space or sign is allowed, and reading
  // stops at the first other character: "1;"→1, "TX"→0, "-1"→-1. An empty string gives 0.
  for (const Pair& p : std::vector<Pair>{{"66", 0x66},
                                         {"5C", 0x5C},
                                         {"6e", 0x6E},
                                         {"00", 0},
                                         {" F", 15},
                                         {"-1", -1},
                                         {"+a", 10},
                                         {"TX", 0},
                                         {"1;", 1},
                                         {"0x", 0},
                                         {"", 0}})
    EXPECT_EQ(parse_hex_pair(p.text), p.value) << p.text;
  // The value each RigTable entry's list text parses to, in table order; entry 6, "76,ICOM 7200",
  // gives 0x76. The loop runs over RigTable.size(), so this array must keep the table's length of
  // 17.
  const unsigned long values[] = {0x66, 0x56, 0x5C, 0x64, 0x6E, 0x88, 0x76, 0x6A, 0x70,
                                  0x7A, 0x74, 0x80, 0,    1,    2,    3,    4};
  for (std::size_t i = 0; i < RigTable.size(); ++i)
    EXPECT_EQ(static_cast<unsigned long>(parse_hex_pair(RigTable[i].listText)), values[i]) << RigTable[i].listText;

  RadioLink r;
  // A value above 0x50 becomes the address byte of the 8-byte frame, at txFrame[2]; rxFrame[6]
  // holds the unkey byte 0x00.
  apply_rig_choice(r, 0x51);
  EXPECT_EQ(r.txKind, CatKind::Frame);
  EXPECT_EQ(r.txFrame[2], 0x51);
  EXPECT_EQ(r.rxFrame[6], 0x00);
  EXPECT_EQ(r.txFrameLength, 8);
  // Values from 5 to 0x50 change nothing.
  for (unsigned long v : {5ul, 0x20ul, 0x50ul}) {
    apply_rig_choice(r, v);
    EXPECT_EQ(r.txKind, CatKind::Frame);
    EXPECT_EQ(r.txFrame[2], 0x51);
  }
  // A negative value compares as a large unsigned number: address 0xFF.
  apply_rig_choice(r, static_cast<unsigned long>(-1L));
  EXPECT_EQ(r.txFrame[2], 0xFF);
}

// Serial defaults of 9600 baud, 8 data bits, no parity and 1 stop bit are set before each test.
// Tests change single fields from there, such as parity or data bits, to trigger one failure.
class DialogTest : public ::testing::Test {
 protected:
  MemorySerialLine line;
  Station s{StationPorts{nullptr, &line, nullptr, "."}};
  HeadlessUi ui;
  void SetUp() override {
    s.setup.baudRate = 9600;
    s.setup.parity = "N";
    s.setup.dataBits = 8;
    s.setup.stopBits = 1;
  }
};

TEST_F(DialogTest, OpeningStateFollowsTheKeyingMethodAndTheSettings) {
  struct Case {
    int ptt, fromFile;
    PttMethod method;
  };
  // pttMode and catFromFile together choose the opening method. pttMode 0 with catFromFile 1
  // matches none of them.
  for (const Case& c : {Case{0, 0, PttMethod::Ptt}, Case{1, 0, PttMethod::Cat}, Case{1, 1, PttMethod::CatFromFile},
                        Case{0, 1, PttMethod::None}}) {
    s.radio.pttMode = c.ptt;
    s.radio.catFromFile = c.fromFile;
    EXPECT_EQ(ptt_cat_dialog_open(s).method, c.method);
  }
  s.setup.comPort = 7;
  s.setup.rigIndex = 16;
  auto d = ptt_cat_dialog_open(s);
  // Port names run COM0 to COM99, and comPort is used as the list index. Out-of-range values such
  // as 100, or a rigIndex of -1, give a selection of -1.
  ASSERT_EQ(d.ports.size(), 100u);
  EXPECT_EQ(d.ports.front(), "COM0");
  EXPECT_EQ(d.ports.back(), "COM99");
  EXPECT_EQ(d.portSelection, 7);
  ASSERT_EQ(d.rigs.size(), 18u);  // the table, then the Hamlib entry
  EXPECT_EQ(d.rigs[6], "76,ICOM 7200");
  EXPECT_EQ(d.rigSelection, 16);
  s.setup.comPort = 100;
  s.setup.rigIndex = -1;
  d = ptt_cat_dialog_open(s);
  EXPECT_EQ(d.portSelection, -1);
  EXPECT_EQ(d.rigSelection, -1);
}

TEST_F(DialogTest, PttApplyLowersTheLinesAndKeyingRaisesThemDtrFirst) {
  ptt_cat_choose(s, PttMethod::Ptt);
  ASSERT_TRUE(ptt_cat_apply(s, 2, "COM2", 6));
  ptt_cat_dialog_closed(s);
  key_radio(s);
  unkey_radio(s);
  // Apply again: the old port is closed (lines lowered) before the new one opens.
  ASSERT_TRUE(ptt_cat_apply(s, 3, "COM3", 6));
  // The first apply opens COM2 and lowers DTR then RTS. Keying raises DTR then RTS, and unkeying
  // lowers them again. The second apply lowers both lines and closes COM2 before opening COM3.
  const std::vector<std::string> want = {"open COM2", "dtr 0", "rts 0", "dtr 1",     "rts 1", "dtr 0", "rts 0",
                                         "dtr 0",     "rts 0", "close", "open COM3", "dtr 0", "rts 0"};
  EXPECT_EQ(line.log(), want);
  s.ui().deliver(ui);
  EXPECT_TRUE(ui.messageBoxes.empty());
  EXPECT_EQ(ui.count(Req::FocusTransmit), 2);
}

TEST_F(DialogTest, ModemLineFailuresAreReportedButUnsupportedLinesAreNot) {
  line.modemLines = LineControl::Unsupported;
  ASSERT_TRUE(ptt_cat_apply(s, 1, "COM1", 6));
  s.ui().deliver(ui);
  EXPECT_TRUE(ui.messageBoxes.empty());

  line.modemLines = LineControl::Failed;
  ptt_cat_choose(s, PttMethod::Cat);
  ASSERT_TRUE(ptt_cat_apply(s, 1, "COM1", 14)) << "the port stays open, the dialog closes";
  s.ui().deliver(ui);
  // One message per modem line that failed; the wording is matched exactly as the code produces
  // it.
  const std::vector<std::pair<std::string, std::string>> want = {{"Comport Error", "Error Clearing DTR"},
                                                                 {"Comport Error", "Error Clearing CTS"}};
  EXPECT_EQ(ui.messageBoxes, want);
  EXPECT_TRUE(line.is_open());
  // Because the port stayed open, the rig 14 choice was applied, and keying writes its text
  // command.
  key_radio(s);  // the rig choice was applied
  EXPECT_EQ(line.written(), text_bytes("TX1;"));
}

TEST_F(DialogTest, SettingsThePortCannotTakeAreNamedAndPttStillKeys) {
  // Nine data bits cannot be set, yet apply still succeeds. The message names the setting and the
  // port, and PTT keying still raises both lines.
  s.setup.dataBits = 9;
  ptt_cat_choose(s, PttMethod::Ptt);
  ASSERT_TRUE(ptt_cat_apply(s, 2, "COM2", 6)) << "the dialog closes";
  s.ui().deliver(ui);
  const std::vector<std::pair<std::string, std::string>> want = {
      {"Comport Error", "Cannot set data bits 9 on COM2; the port is open for DTR/RTS keying"}};
  EXPECT_EQ(ui.messageBoxes, want);
  key_radio(s);
  EXPECT_TRUE(line.dtr && line.rts);
}

TEST_F(DialogTest, FailedOpeningShowsTheMessageAndKeysNothing) {
  ptt_cat_choose(s, PttMethod::Cat);
  ASSERT_TRUE(ptt_cat_apply(s, 1, "COM1", 6));
  s.ui().deliver(ui);
  struct Case {
    const char* name;
    std::string port;
    std::string parity;
    int stopBits;
  };
  // Every case makes the open fail. Each shows the same single message, requests no focus change
  // and leaves the earlier COM1 closed. comPort becomes 4 while rigIndex keeps 6 from the first
  // apply.
  for (const Case& c :
       {Case{"COM0 never exists", "COM0", "N", 1}, Case{"port missing", "COM5", "N", 1}, Case{"parity", "COM1", "M", 1},
        Case{"no parity at all", "COM1", "", 1}, Case{"stop bits", "COM1", "N", 3}}) {
    SCOPED_TRACE(c.name);
    // Makes COM5 unavailable in the memory line, for the "port missing" case.
    line.missingPorts = {"COM5"};
    s.setup.parity = c.parity;
    s.setup.stopBits = c.stopBits;
    ui.messageBoxes.clear();
    ui.clear_requests();
    line.events.clear();
    EXPECT_FALSE(ptt_cat_apply(s, 4, c.port, 14)) << "the dialog stays open";
    s.ui().deliver(ui);
    const std::vector<std::pair<std::string, std::string>> want = {
        {"Comport Error", "Comport already open or no comport available"}};
    EXPECT_EQ(ui.messageBoxes, want);
    EXPECT_EQ(ui.count(Req::FocusTransmit), 0);
    EXPECT_FALSE(line.is_open()) << "the previous port was closed";
    EXPECT_EQ(s.setup.comPort, 4);
    EXPECT_EQ(s.setup.rigIndex, 6) << "the rig choice is not applied";
    key_radio(s);
    EXPECT_TRUE(line.written().empty());
  }
  // No serial line at all behaves like a port that cannot be opened.
  Station bare;
  HeadlessUi bareUi;
  EXPECT_FALSE(ptt_cat_apply(bare, 1, "COM1", 6));
  bare.ui().deliver(bareUi);
  EXPECT_EQ(bareUi.messageBoxes.size(), 1u);
}

TEST_F(DialogTest, CatThenCancelKeysWithTheCommandsOfTheLastApply) {
  // Never applied: "Use CAT" then "Cancel" leaves nothing to send.
  ptt_cat_choose(s, PttMethod::Cat);
  ptt_cat_dialog_closed(s);
  // The port is opened directly, so the empty log below comes from having no commands, not from
  // having no port.
  line.open(SerialSettings{"COM1"});
  line.events.clear();
  key_radio(s);
  unkey_radio(s);
  EXPECT_TRUE(line.log().empty());
  EXPECT_EQ(s.radio.pttMode, 1);
  // After an Apply with the ICOM 7200, a later "Use PTT" + Cancel keys by the lines,
  // and a later "Use CAT" + Cancel sends the frames again.
  ASSERT_TRUE(ptt_cat_apply(s, 1, "COM1", 6));
  ptt_cat_dialog_closed(s);
  line.events.clear();
  ptt_cat_choose(s, PttMethod::Ptt);
  ptt_cat_dialog_closed(s);
  key_radio(s);
  ptt_cat_choose(s, PttMethod::Cat);
  ptt_cat_dialog_closed(s);
  key_radio(s);
  // PTT keying raises the lines, and CAT keying replays the ICOM 7200 frame from the apply.
  // Nothing unkeys in between, so no lowering is logged.
  const std::vector<std::string> want = {"dtr 1", "rts 1", "write FE FE 76 E0 1C 00 01 FD"};
  EXPECT_EQ(line.log(), want);
  // With no port open nothing is written and nothing fails.
  line.close();
  line.events.clear();
  key_radio(s);
  unkey_radio(s);
  // The raw events, not just the log, stay empty, so with no open port not even a failed write is
  // attempted.
  EXPECT_TRUE(line.events.empty());
}

}  // namespace
}  // namespace quorvel
