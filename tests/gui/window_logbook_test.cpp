// The logbook in the window: Ctrl+L and File > Log QSO... open the "Log
// QSO" dialog prefilled; Enter logs, Esc cancels; a value that cannot be
// logged or a logbook that cannot be written keeps the dialog and its
// values; and a real logger listener (the protocol's reference server,
// udp_daemon from Debian's wsjtx package) hears the station and the contact.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <cstdio>
#include <cstdlib>

#include "logbook/logger_settings.h"
#include "common/commands.h"
#include "tests/gui/window_fixture.h"
#include "tests/support/adif_reader.h"
#include "ui/command_menus.h"
#include "ui/dialogs/log_qso_dialog.h"
#include "ui/transmit_pane.h"

namespace quorvel::testing_gui {
namespace {

using testing_adif::read_adif;
using ui::LoggingSettingsDialog;
using ui::LogQsoDialog;

// Returns the first visible top-level widget of type Dialog, or nullptr when none is showing, so a
// test can assert that a dialog opened and, through a QPointer, that it closed again.
template <typename Dialog>
Dialog* open_dialog() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* d = qobject_cast<Dialog*>(w); d && d->isVisible()) return d;
  return nullptr;
}

class LogbookWindowTest : public WindowTest {
 protected:
  // Shortcuts reach only the active window, so the window is activated and awaited before Ctrl+L
  // goes to the TransmitPane. The 20 ms spin lets the dialog show before it is looked up; nullptr
  // means it never opened.
  LogQsoDialog* press_ctrl_l() {
    // A window's shortcuts work while it is the active one.
    window().activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&window()));
    QTest::keyClick(window().transmit_pane(), Qt::Key_L, Qt::ControlModifier);
    spin(20);
    return open_dialog<LogQsoDialog>();
  }
  // The second test makes a directory at this path so that writing the logbook fails, then removes
  // it again.
  fs::path logbook() const { return folder / "Logbook.adi"; }
};

TEST_F(LogbookWindowTest, CtrlLOpensTheDialogPrefilledAndEnterLogsTheContact) {
  ASSERT_TRUE(make());
  QAction* entry = window().menus()->action(kCmdLogQso);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->text().toStdString(), "Log QSO...");
  EXPECT_EQ(entry->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_L));
  // This dial readout is what the dialog's frequency field starts with, and it decides the 40m
  // band.
  driver().set_dial_readout(7.0441, "USB");

  QPointer<LogQsoDialog> d = press_ctrl_l();
  ASSERT_TRUE(d);
  EXPECT_EQ(d->windowTitle().toStdString(), "Log QSO");
  EXPECT_EQ(driver().transmit_text(), "") << "Ctrl+L types nothing";
  EXPECT_EQ(d->font().pointSize(), 8) << "the other dialogs' font";
  EXPECT_EQ(d->field("call")->text(), "");
  EXPECT_EQ(d->field("timeOn")->text(), "2023-11-14 22:13:20") << "now, nobody having been heard";
  // With nobody heard, the start and end times are the same instant.
  EXPECT_EQ(d->field("timeOff")->text(), "2023-11-14 22:13:20");
  EXPECT_EQ(d->field("frequency")->text(), "7.0441") << "the radio's dial";
  EXPECT_EQ(d->band(), "40m");
  EXPECT_EQ(d->field("mode")->text(), "MFSK");
  EXPECT_EQ(d->field("rstSent")->text(), "599");
  EXPECT_EQ(d->field("rstReceived")->text(), "599");
  EXPECT_EQ(d->focusWidget(), d->field("call")) << "no call known: the operator starts there";

  QTest::keyClicks(d->field("call"), "dl1abc");
  // A comma is taken as the decimal point: the file later holds FREQ 14.0785, and the band is
  // worked out again from the new value (20m).
  d->field("frequency")->setText("14,0785");
  EXPECT_EQ(d->band(), "20m") << "the band follows the frequency";
  d->field("name")->setText(QString::fromUtf8("Jürgen"));
  d->field("comment")->setText(QStringLiteral("tnx <EOR> fer QSO"));
  d->field("grid")->setText(QStringLiteral("jo62qm"));
  // Return in any field, here the name, logs the whole dialog.
  QTest::keyClick(d->field("name"), Qt::Key_Return);
  spin(20);
  EXPECT_FALSE(d) << "logged and closed";

  const auto adif = read_adif(slurp(logbook()));
  ASSERT_EQ(adif.error, "");
  ASSERT_EQ(adif.records.size(), 1u);
  const auto& r = adif.records[0];
  // The call is stored in capitals, and the grid as "JO62qm" (first pair upper, last pair lower).
  // The "<EOR>" typed into the comment comes back inside COMMENT while the record count stays 1.
  EXPECT_EQ(r.at("CALL"), "DL1ABC");
  EXPECT_EQ(r.at("QSO_DATE"), "20231114");
  EXPECT_EQ(r.at("TIME_ON"), "221320");
  EXPECT_EQ(r.at("FREQ"), "14.0785");
  EXPECT_EQ(r.at("BAND"), "20m");
  EXPECT_EQ(r.at("MODE"), "MFSK");
  EXPECT_EQ(r.at("NAME"), "Jürgen");
  EXPECT_EQ(r.at("COMMENT"), "tnx <EOR> fer QSO");
  EXPECT_EQ(r.at("GRIDSQUARE"), "JO62qm");

  // Esc cancels: nothing more is written.
  d = press_ctrl_l();
  // Text was typed before Esc, yet the count below stays at one record.
  ASSERT_TRUE(d);
  QTest::keyClicks(d->field("call"), "w1aw");
  QTest::keyClick(d->field("call"), Qt::Key_Escape);
  spin(20);
  EXPECT_FALSE(d);
  EXPECT_EQ(read_adif(slurp(logbook())).records.size(), 1u);
}

TEST_F(LogbookWindowTest, WhatCannotBeLoggedKeepsTheDialogAndItsValues) {
  ASSERT_TRUE(make());
  window().menus()->action(kCmdLogQso)->trigger();
  spin(20);
  QPointer<LogQsoDialog> d = open_dialog<LogQsoDialog>();
  ASSERT_TRUE(d);
  // A call that does not pass the check leaves the dialog open. The message quotes the value, and
  // every field keeps what was typed.
  d->field("call")->setText(QStringLiteral("D1"));
  d->field("name")->setText(QStringLiteral("Hans"));
  QTest::keyClick(d->field("call"), Qt::Key_Return);
  spin(20);
  ASSERT_TRUE(d);
  EXPECT_TRUE(d->isVisible());
  EXPECT_EQ(d->message().toStdString(), "\"D1\" is not a callsign");
  EXPECT_EQ(d->field("call")->text(), "D1");

  // A logbook that cannot be written: the message, and the values stay.
  fs::create_directory(logbook());
  d->field("call")->setText(QStringLiteral("DL1ABC"));
  QTest::mouseClick(d->findChild<QPushButton*>(QStringLiteral("1")), Qt::LeftButton);
  spin(20);
  ASSERT_TRUE(d);
  // rfind(prefix, 0) == 0 checks only that the message starts with the prefix; the rest is the
  // system's error text, which can vary.
  EXPECT_EQ(d->message().toStdString().rfind("cannot write the logbook " + logbook().string() + ": ", 0), 0u)
      << d->message().toStdString();
  EXPECT_EQ(d->field("call")->text(), "DL1ABC");
  EXPECT_EQ(d->field("name")->text(), "Hans");
  // The window stays usable meanwhile, and asking again raises the same one.
  window().menus()->action(kCmdLogQso)->trigger();
  spin(20);
  // Asking again while the dialog is open brings back the same dialog rather than a second one.
  EXPECT_EQ(open_dialog<LogQsoDialog>(), d.data());
  // Once the directory is gone, keypad Enter logs the kept values.
  fs::remove(logbook());
  QTest::keyClick(d->field("name"), Qt::Key_Enter);
  spin(20);
  EXPECT_FALSE(d);
  EXPECT_EQ(read_adif(slurp(logbook())).records.at(0).at("NAME"), "Hans");
}

TEST_F(LogbookWindowTest, TheLoggingSettingsDialog) {
  ASSERT_TRUE(make());
  window().menus()->action(kCmdLoggingSettings)->trigger();
  spin(20);
  QPointer<LoggingSettingsDialog> d = open_dialog<LoggingSettingsDialog>();
  ASSERT_TRUE(d);
  EXPECT_EQ(d->field("mode")->text(), "MFSK");
  EXPECT_TRUE(d->udp_on()->isChecked());
  EXPECT_EQ(d->field("host")->text(), "127.0.0.1");
  EXPECT_EQ(d->field("port")->text(), "2237");
  EXPECT_EQ(d->field("id")->text(), "QUORVEL");
  // 70000 is above 65535, the largest UDP port, so the dialog stays open with the message.
  d->field("port")->setText(QStringLiteral("70000"));
  QTest::keyClick(d->field("port"), Qt::Key_Return);
  spin(20);
  ASSERT_TRUE(d);
  EXPECT_EQ(d->message().toStdString(), "the logger port 70000 is not a UDP port");
  d->field("port")->setText(QStringLiteral("2238"));
  // The submode is typed in lower case; the saved settings hold "JVK".
  d->field("submode")->setText(QStringLiteral("jvk"));
  d->udp_on()->setChecked(false);
  QTest::keyClick(d->field("port"), Qt::Key_Return);
  spin(20);
  EXPECT_FALSE(d);
  std::string note;
  // The settings are read back from the folder as they were saved; `note` receives any message
  // from loading.
  const LoggerSettings s = load_logger_settings(folder, note);
  EXPECT_EQ(s.udpPort, 2238);
  EXPECT_EQ(s.adifSubmode, "JVK");
  EXPECT_FALSE(s.udpOn);
}

// ---- a real logger listener ----

// udp_daemon on a loopback port, its output in a file.
class UdpDaemon {
 public:
  // The child points stdout and stderr at the truncated output file, then runs udp_daemon found on
  // PATH. If exec fails, _exit(127) ends the child without running the test process's exit
  // handlers. The parent learns of this only because the port is never bound.
  UdpDaemon(int port, const fs::path& output) : output_(output) {
    pid_ = ::fork();
    if (pid_ == 0) {
      const int fd = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      ::dup2(fd, 1);
      ::dup2(fd, 2);
      const std::string p = std::to_string(port);
      ::execlp("udp_daemon", "udp_daemon", "-p", p.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
  }
  // SIGTERM and then waitpid, so the daemon is stopped and reaped and its port is freed.
  ~UdpDaemon() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  // Waits (at most `ms`) until the output holds `text`.
  bool wait_for(const std::string& text, int ms = 5000) {
    // Checks every 20 ms, 250 times for the default 5000 ms. spin keeps the event loop running, so
    // the station goes on sending while the test waits.
    for (int waited = 0; waited < ms; waited += 20) {
      if (output().find(text) != std::string::npos) return true;
      spin(20);
    }
    return false;
  }
  std::string output() const { return slurp(output_); }

 private:
  pid_t pid_ = -1;
  fs::path output_;
};

// `command -v` exits with 0 only when udp_daemon is on PATH.
bool has_udp_daemon() { return std::system("command -v udp_daemon >/dev/null 2>&1") == 0; }

// A UDP port nobody uses now.
int free_udp_port() {
  // sin_port stays zero from `a{}`, so bind lets the kernel choose a loopback port. getsockname
  // reads that port back, and the socket is closed so that the daemon can bind it.
  const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t n = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
  ::close(fd);
  return ntohs(a.sin_port);
}

// Whether something listens on UDP `port` (the daemon is ready).
bool udp_port_bound(int port) {
  // /proc/net/udp shows each port as four uppercase hex digits after a colon; 2237 appears as
  // ":08BD ". Seven bytes, with the terminator, fit in `hex` for any port up to 65535.
  char hex[8];
  std::snprintf(hex, sizeof hex, ":%04X ", port);
  return slurp("/proc/net/udp").find(hex) != std::string::npos ||
         slurp("/proc/net/udp6").find(hex) != std::string::npos;
}

TEST_F(LogbookWindowTest, ALoggerListenerHearsTheStationAndTheContact) {
  if (!has_udp_daemon()) GTEST_SKIP() << "udp_daemon (Debian package wsjtx) is not installed";
  const int port = free_udp_port();
  // The daemon's output goes into a file beside the test folder and named after it, so it does not
  // turn up among the folder's files.
  UdpDaemon daemon(port, folder.parent_path() / (folder.filename().string() + "_udp_daemon.txt"));
  // Allows at most 250 × 20 ms = 5 s for the daemon to bind.
  for (int i = 0; i < 250 && !udp_port_bound(port); ++i) spin(20);
  ASSERT_TRUE(udp_port_bound(port)) << "udp_daemon did not start: " << daemon.output();

  LoggerSettings s;
  s.udpPort = port;
  // The port must be saved before make(), because the station reads its logger settings when it
  // starts.
  ASSERT_TRUE(save_logger_settings(folder, s));
  loggerMessages = true;
  ASSERT_TRUE(make());
  driver().set_dial_readout(7.0441, "USB");
  ASSERT_TRUE(daemon.wait_for("Discovered WSJT-X instance: QUORVEL")) << daemon.output();
  // Advancing the test clock by 1000 ms, well past the 200 ms limit, lets the next status go out.
  // pump() then sends it.
  clock.advance_ms(1000);  // the station tells its status at most every 200 ms
  spin(20);
  driver().pump();
  // The 7.0441 MHz dial appears in the daemon's output in hertz, 7044100.
  ASSERT_TRUE(daemon.wait_for("Dial frequency changed to 7044100")) << daemon.output();
  EXPECT_TRUE(daemon.wait_for("Mode changed to JVK")) << daemon.output();

  QPointer<LogQsoDialog> d = press_ctrl_l();
  ASSERT_TRUE(d);
  d->field("call")->setText(QStringLiteral("DL1ABC"));
  // The start is set ten minutes back. The end stays at the dialog's opening time, 22:13:21, one
  // second later than in the first test because of the 1000 ms advance.
  d->field("timeOn")->setText(QStringLiteral("2023-11-14 22:03:20"));
  d->field("rstReceived")->setText(QStringLiteral("579"));
  d->field("name")->setText(QString::fromUtf8("Jürgen"));
  QTest::keyClick(d->field("name"), Qt::Key_Return);
  spin(20);
  ASSERT_FALSE(d);
  ASSERT_TRUE(daemon.wait_for("ADIF:")) << daemon.output();
  const std::string out = daemon.output();
  EXPECT_NE(out.find("Logged DL1ABC"), std::string::npos) << out;
  EXPECT_NE(out.find("time_on: QDateTime(2023-11-14 22:03:20.000 UTC Qt::UTC)"), std::string::npos) << out;
  EXPECT_NE(out.find("time_off: QDateTime(2023-11-14 22:13:21.000 UTC Qt::UTC)"), std::string::npos) << out;
  EXPECT_NE(out.find("dx_call: \"DL1ABC\""), std::string::npos) << out;
  // The logger gets the frequency in hertz, while the file below holds it in MHz (7.0441).
  EXPECT_NE(out.find("freq: 7044100 mode: \"MFSK\" rpt_sent: \"599\" rpt_rcvd: \"579\""), std::string::npos) << out;
  EXPECT_NE(out.find("name: \"Jürgen\""), std::string::npos) << out;

  // The record read back from the file, field by field, is the one the
  // logger got.
  const auto adif = read_adif(slurp(logbook()));
  ASSERT_EQ(adif.records.size(), 1u);
  const auto& r = adif.records[0];
  EXPECT_EQ(r.at("CALL"), "DL1ABC");
  EXPECT_EQ(r.at("QSO_DATE"), "20231114");
  EXPECT_EQ(r.at("TIME_ON"), "220320");
  EXPECT_EQ(r.at("TIME_OFF"), "221321");
  EXPECT_EQ(r.at("FREQ"), "7.0441");
  EXPECT_EQ(r.at("BAND"), "40m");
  EXPECT_EQ(r.at("MODE"), "MFSK");
  EXPECT_EQ(r.at("RST_RCVD"), "579");
  EXPECT_EQ(r.at("NAME"), "Jürgen");
  const std::string file = slurp(logbook());
  // The file's record text, from "<CALL:" up to and including "<EOR>" (+5 for its length), must
  // appear word for word in the daemon's ADIF output.
  const std::string record = file.substr(file.find("<CALL:"));
  EXPECT_NE(out.find(record.substr(0, record.find("<EOR>") + 5)), std::string::npos) << out;

  // The end of the program is the end of the instance for the logger.
  program.reset();
  EXPECT_TRUE(daemon.wait_for("Removed WSJT-X instance: QUORVEL")) << daemon.output();
}

}  // namespace
}  // namespace quorvel::testing_gui
