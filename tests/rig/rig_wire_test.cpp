// The conversation with the rig-control helper: messages that arrive in
// pieces or damaged, settings carried across, and a helper that cannot be
// started.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "rig/isolated_rig.h"
#include "rig/rig_wire.h"

namespace quorvel {
namespace {

using rigwire::Fields;
using rigwire::Take;

// Two encoded messages, one carrying all 256 byte values and one with an empty field and a
// 70000-byte field, are fed one byte at a time. take must report Whole exactly twice and remove
// each message from the buffer, leaving it empty at the end.
TEST(RigWire, MessagesSurviveAnyCuttingAndCarryEveryByte) {
  std::string binary;
  for (int i = 0; i < 256; ++i) binary.push_back(static_cast<char>(i));
  const Fields first = {rigwire::kWrite, binary};
  const Fields second = {rigwire::kOk, "", std::string(70000, 'x')};
  const std::string stream = rigwire::encode(first) + rigwire::encode(second);
  // Fed one byte at a time, each message appears once it is whole.
  std::string buffer;
  std::vector<Fields> got;
  for (char c : stream) {
    buffer.push_back(c);
    Fields f;
    const Take t = rigwire::take(buffer, f);
    // Until a message is whole, take must report something other than Damaged; any state other
    // than Whole counts as waiting for more bytes.
    ASSERT_NE(t, Take::Damaged);
    if (t == Take::Whole) got.push_back(f);
  }
  EXPECT_EQ(got, (std::vector<Fields>{first, second}));
  EXPECT_TRUE(buffer.empty());
}

TEST(RigWire, DamagedMessagesAreRefused) {
  // A 4-byte length, lowest byte first: u32(6) is the bytes 6, 0, 0, 0.
  auto u32 = [](std::uint32_t v) { return std::string{char(v & 0xFF), char(v >> 8 & 0xFF), char(v >> 16 & 0xFF), char(v >> 24)}; };
  // A length beyond kRigMessageMax is refused from the prefix alone. The last two messages are
  // complete at their declared length, but the field inside does not fit. In "6, 3, ab" a 3-byte
  // field has only 2 bytes left, and in "2, ab" a 4-byte field length has only 2. So take refuses
  // them rather than waiting for more.
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"longer than allowed", u32(rigwire::kRigMessageMax + 1)},
      {"no fields", u32(0)},
      {"a field longer than its message", u32(6) + u32(3) + "ab"},
      {"a cut field length", u32(2) + "ab"},
  };
  for (const auto& [name, bytes] : cases) {
    SCOPED_TRACE(name);
    std::string buffer = bytes;
    Fields f;
    EXPECT_EQ(rigwire::take(buffer, f), Take::Damaged);
  }
}

TEST(RigWire, SettingsCrossAsTheyAreAndMalformedOnesAreRefused) {
  SerialSettings serial;
  serial.portName = "/dev/ttyUSB0";
  serial.baudRate = 4800;
  serial.stopBits = 2;
  serial.parity = 'E';
  serial.flow = 'X';
  HamlibSettings hamlib;
  hamlib.route = HamlibRoute::Rigctld;
  hamlib.model = 3073;
  hamlib.device = "/dev/serial/by-id/usb-x:y";
  hamlib.ptt = HamlibPtt::Rts;
  hamlib.host = "::1";
  hamlib.port = 4533;
  Fields f = {rigwire::kReleaseSerial};
  rigwire::put(f, serial);
  rigwire::put(f, hamlib);
  // Field 0 holds the command, so reading starts at 1. get advances `at`, so the two settings must
  // be read in the order they were put, and `at` ends at f.size().
  std::size_t at = 1;
  SerialSettings serialBack;
  HamlibSettings hamlibBack;
  ASSERT_TRUE(rigwire::get(f, at, serialBack));
  ASSERT_TRUE(rigwire::get(f, at, hamlibBack));
  EXPECT_EQ(at, f.size());
  EXPECT_EQ(serialBack.portName, serial.portName);
  EXPECT_EQ(serialBack.baudRate, 4800);
  EXPECT_EQ(serialBack.stopBits, 2);
  EXPECT_EQ(serialBack.parity, 'E');
  EXPECT_EQ(serialBack.flow, 'X');
  EXPECT_EQ(hamlibBack, hamlib);

  Fields bad = {rigwire::kOpenHamlib};
  rigwire::put(bad, hamlib);
  // Each case swaps one field of a copy for a word, a number with letters, an empty text, a number
  // beyond 32-bit range or an unknown word, and get must refuse it.
  for (const auto& [index, value] : std::vector<std::pair<std::size_t, std::string>>{
           {1, "serial"}, {2, "12x"}, {2, ""}, {4, "99999999999"}, {5, "VOX"}}) {
    Fields b = bad;
    b[index] = value;
    at = 1;
    EXPECT_FALSE(rigwire::get(b, at, hamlibBack)) << index << " = " << value;
  }
  // With the last field gone, get must fail rather than read past the end.
  bad.pop_back();
  at = 1;
  EXPECT_FALSE(rigwire::get(bad, at, hamlibBack)) << "a field missing";
}

TEST(IsolatedRig, AHelperThatCannotBeStartedIsOneLineAndNoPort) {
  IsolatedHamlibRig rig("/nonexistent/quorvel-rig");
  HamlibSettings h;
  EXPECT_FALSE(rig.open(h));
  EXPECT_FALSE(rig.is_open());
  // Default Hamlib settings are summed up as model 1 with PTT by CAT, and the summary is followed
  // by the errno text of the failed start, all on one line.
  EXPECT_EQ(rig.last_error(),
            "Hamlib model 1, PTT by CAT: cannot start the rig-control helper /nonexistent/quorvel-rig: No such file "
            "or directory");
  EXPECT_FALSE(rig.set_ptt(true));
  IsolatedSerialLine line("/nonexistent/quorvel-rig");
  SerialSettings s;
  s.portName = "/dev/null";
  EXPECT_FALSE(line.open(s));
  EXPECT_FALSE(line.is_open());
  EXPECT_EQ(line.set_dtr(true), LineControl::Failed);
}

// The build folder has the helper beside the programs; an installation (the
// package under /usr, cmake --install --prefix DIR) has it in
// libexec/quorvel beside bin/, wherever the prefix is.
TEST(IsolatedRig, TheHelperIsFoundBesideTheProgramOrUnderItsPrefix) {
  namespace fs = std::filesystem;
  // The process id in the name keeps runs started at the same time apart.
  const fs::path prefix = fs::temp_directory_path() / ("quorvel_prefix_" + std::to_string(::getpid()));
  fs::create_directories(prefix / "bin");
  fs::create_directories(prefix / "libexec/quorvel");
  const auto make_program = [](const fs::path& p) {
    std::ofstream(p) << "#!/bin/sh\n";
    fs::permissions(p, fs::perms::owner_all);
  };
  const fs::path program = prefix / "bin/jvkmodem";
  make_program(program);
  // rfind(prefix, 0) is a starts-with test: with nothing installed yet, the helper found must lie
  // outside the prefix.
  EXPECT_NE(find_rig_helper(program).rfind(prefix.string(), 0), 0u) << "nothing installed yet";
  make_program(prefix / "libexec/quorvel/quorvel-rig");
  EXPECT_EQ(find_rig_helper(program), (prefix / "libexec/quorvel/quorvel-rig").string());
  // When the helper also sits beside the program, that copy is chosen over the one in libexec.
  make_program(prefix / "bin/quorvel-rig");
  EXPECT_EQ(find_rig_helper(program), (prefix / "bin/quorvel-rig").string());
  fs::remove_all(prefix);
}

}  // namespace
}  // namespace quorvel
