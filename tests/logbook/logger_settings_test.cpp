// The logging settings file: defaults, a round trip, damage, HOST:PORT.
#include "logbook/logger_settings.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <fstream>

namespace quorvel {
namespace {

namespace fs = std::filesystem;

// The defaults pass logger_settings_problem. Formatting and parsing a fully changed struct, with a
// group address and an id with blanks, gives back an equal one.
TEST(LoggerSettings, DefaultsRoundTripAndDamage) {
  const LoggerSettings d;
  EXPECT_EQ(d.adifMode, "MFSK");
  EXPECT_EQ(d.adifSubmode, "");
  EXPECT_TRUE(d.udpOn);
  EXPECT_EQ(d.udpHost, "127.0.0.1");
  EXPECT_EQ(d.udpPort, 2237);
  EXPECT_EQ(d.udpId, "QUORVEL");
  EXPECT_EQ(logger_settings_problem(d), "");

  LoggerSettings s;
  s.adifMode = "DIGITALVOICE";
  s.adifSubmode = "FREEDV";
  s.udpOn = false;
  s.udpHost = "239.255.0.1";
  s.udpPort = 2238;
  s.udpId = "QUORVEL - Rig 2";
  s.lastFrequencyMhz = 10.1445;
  LoggerSettings back;
  std::string note;
  ASSERT_TRUE(parse_logger_text(format_logger_text(s), back, note)) << note;
  EXPECT_EQ(back, s);

  // Hand edits: LF line ends, comments, lower case modes, unknown keys.
  ASSERT_TRUE(parse_logger_text("# mine\nadif_mode=mfsk\nadif_submode=jvk\nfuture_key=1\n", back, note));
  // Modes are upper-cased on parsing, while lines starting with # and unknown keys are skipped
  // without failing.
  EXPECT_EQ(back.adifMode, "MFSK");
  EXPECT_EQ(back.adifSubmode, "JVK");

  struct Damage {
    const char* text;
    const char* note;
  };
  for (const Damage& c : {Damage{"udp_port=0\r\n", "line 1: udp_port \"0\" is not a UDP port"},
                          Damage{"udp=yes\n", "line 1: udp \"yes\" is neither on nor off"},
                          Damage{"\nudp_host=a b\n", "line 2: udp_host \"a b\" is not a host name or address"},
                          Damage{"adif_mode=\n", "line 1: adif_mode \"\" is not an ADIF mode name"},
                          Damage{"last_frequency_mhz=7044\n",
                                 "line 1: last_frequency_mhz \"7044\" is not a frequency in an amateur band"},
                          Damage{"udp=on\nudp=off\n", "line 2: udp is given twice"},
                          Damage{"garbage\n", "line 1: \"garbage\" is not key=value"}}) {
    // got starts as the non-default s, so the check shows that a failed parse resets the output to
    // the defaults instead of keeping earlier or partly parsed values.
    LoggerSettings got = s;
    EXPECT_FALSE(parse_logger_text(c.text, got, note)) << c.text;
    EXPECT_EQ(note, c.note);
    EXPECT_EQ(got, LoggerSettings{}) << "a damaged file gives the defaults";
  }
}

TEST(LoggerSettings, FileInTheFolder) {
  static std::atomic<int> counter{0};
  const fs::path dir = fs::temp_directory_path() /
                       ("quorvel_logset_" + std::to_string(::getpid()) + "_" + std::to_string(counter.fetch_add(1)));
  fs::create_directories(dir);
  std::string note;
  // A folder without a settings file gives the defaults with an empty note, unlike a damaged file,
  // which also gives the defaults but explains why in note.
  EXPECT_EQ(load_logger_settings(dir, note), LoggerSettings{});
  EXPECT_EQ(note, "");
  LoggerSettings s;
  s.udpPort = 2333;
  ASSERT_TRUE(save_logger_settings(dir, s));
  EXPECT_EQ(load_logger_settings(dir, note), s);
  { std::ofstream(logger_file_path(dir), std::ios::binary) << "udp_port=x\n"; }
  EXPECT_EQ(load_logger_settings(dir, note), LoggerSettings{});
  EXPECT_EQ(note, logger_file_path(dir).string() +
                      " is damaged (line 1: udp_port \"x\" is not a UDP port); the logging settings are the defaults");
  fs::remove_all(dir);
}

TEST(LoggerSettings, HostAndPort) {
  struct Case {
    const char* text;
    bool ok;
    const char* host;
    int port;
  };
  // An IPv6 address needs brackets, since its own colons would make the port ambiguous. Port 0,
  // port 65536, a missing port or host and a semicolon in the host are refused.
  for (const Case& c : {Case{"127.0.0.1:2237", true, "127.0.0.1", 2237}, Case{"localhost:1", true, "localhost", 1},
                        Case{"[::1]:2237", true, "::1", 2237}, Case{"239.255.0.1:65535", true, "239.255.0.1", 65535},
                        Case{"127.0.0.1", false, "", 0}, Case{"127.0.0.1:0", false, "", 0},
                        Case{"127.0.0.1:65536", false, "", 0}, Case{":2237", false, "", 0},
                        Case{"::1:2237", false, "", 0}, Case{"[::1]2237", false, "", 0},
                        Case{"a;b:2237", false, "", 0}}) {
    std::string host, error;
    int port = 0;
    EXPECT_EQ(parse_host_port(c.text, host, port, error), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(host, c.host);
      EXPECT_EQ(port, c.port);
    } else {
      // On failure only a non-empty error is checked; host and port are not compared.
      EXPECT_NE(error, "") << c.text;
    }
  }
}

}  // namespace
}  // namespace quorvel
