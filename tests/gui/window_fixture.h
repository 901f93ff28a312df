// A whole program on the simulated sound device, a virtual clock and a
// serial line in memory, in a fresh working folder: the real main window,
// the real request adapter and driver. Message boxes, documents and the
// sound settings are recorded instead of shown; the start-up dialogs are
// stand-ins the test chooses.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <QWidget>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "audio/simulated_audio.h"
#include "common/clock.h"
#include "station/driver.h"
#include "rig/hamlib_port.h"
#include "rig/serial_line.h"
#include "ui/main_window.h"
#include "ui/program.h"
#include "ui/qt_station_ui.h"

namespace quorvel::testing_gui {

namespace fs = std::filesystem;

inline std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Runs the event loop for `ms` of real time (requests, timers, queued
// presses of Enter and Esc), waiting for events as the program's loop does.
inline void spin(int ms = 20) {
  QTimer t;
  t.setSingleShot(true);
  t.start(ms);
  while (t.isActive()) QApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

// Whatever modal window opens next (the loop of its exec() runs this) is
// reported to `seen` with its title and closed with reject().
inline void close_next_modal(std::function<void(QWidget*)> seen = {}) {
  auto* poll = new QTimer(qApp);  // gone with the application if no modal window came
  poll->setInterval(5);
  QObject::connect(poll, &QTimer::timeout, poll, [poll, seen] {
    if (QWidget* w = QApplication::activeModalWidget()) {
      if (seen) seen(w);
      QMetaObject::invokeMethod(w, "reject", Qt::QueuedConnection);
      poll->stop();
      poll->deleteLater();
    }
  });
  poll->start();
}

class WindowTest : public ::testing::Test {
 protected:
  struct Box {
    std::string caption, text;
  };

  fs::path folder =
      fs::temp_directory_path() / ("quorvel_gui_" + std::to_string(::getpid()) + "_" + std::to_string(counter()++));
  SimulatedAudioDevice audio;
  VirtualClock clock{LocalTime{2026, 12, 16, 10, 3, 0}, 1'700'000'000};
  MemorySerialLine serial;
  std::unique_ptr<Program> program;
  std::vector<Box> boxes;
  std::vector<std::string> documents;
  int audioSettings = 0;
  int pttCatShown = 0;
  // What the start-up "PTT/CAT settings" stand-in does besides counting.
  std::function<void()> pttCatAction;
  // The radio keyed through Hamlib; null: none.
  HamlibPort* hamlib = nullptr;
  std::function<bool()> soundcardAnswer = [] { return false; };
  // The real "SELECT SOUNDCARD" after a failed opening instead of soundcardAnswer.
  bool realSoundcardDialog = false;
  // The logger messages on the network (to the place the logging settings
  // in `folder` name); off unless a test looks at them.
  bool loggerMessages = false;
  // After "Cancel" in the offered dialog: true ends the program; counted.
  std::function<bool()> endAnswer = [] { return true; };
  int endAsked = 0;

  static int& counter() {
    static int n = 0;
    return n;
  }

  void SetUp() override {
    fs::create_directories(folder);
    // A program of an earlier test that ended itself (QCoreApplication::exit
    // outside the application loop) leaves every later loop, a dialog's
    // exec() included, ending at once; running the application loop to its
    // end clears that.
    QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
    QApplication::exec();
  }
  void TearDown() override {
    program.reset();
    std::error_code ec;
    fs::remove_all(folder, ec);
  }

  // Builds the program; `start` runs its start-up.
  bool make(bool start = true) {
    ProgramOptions o;
    o.folder = folder;
    o.audio = &audio;
    o.clock = &clock;
    o.serial = &serial;
    o.catchSignals = false;
    o.loggerMessages = loggerMessages;
    o.hamlib = hamlib;
    o.pttCatDialog = [this] {
      ++pttCatShown;
      if (pttCatAction) pttCatAction();
    };
    if (!realSoundcardDialog) o.soundcardDialog = [this] { return soundcardAnswer(); };
    o.endWithoutSound = [this] {
      ++endAsked;
      return endAnswer();
    };
    program = std::make_unique<Program>(o);
    QtStationUi& ui = program->ui();
    ui.onMessageBox = [this](std::string_view c, std::string_view t, MessageIcon) {
      boxes.push_back({std::string(c), std::string(t)});
    };
    ui.onOpenDocument = [this](std::string_view p) { documents.emplace_back(p); };
    ui.onOpenAudioSettings = [this] { ++audioSettings; };
    if (!start) return true;
    const bool started = program->start();
    // A quiet channel: the signal meter below the squelch line (a larger
    // row is a weaker signal), so that the station may transmit.
    if (started) program->driver().set_signal_level(480);
    return started;
  }

  MainWindow& window() { return program->window(); }
  StationDriver& driver() { return program->driver(); }
  QtStationUi& ui() { return program->ui(); }
};

}  // namespace quorvel::testing_gui
