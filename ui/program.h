// Program: the whole desktop program around one station. It builds the
// ports (clock, sound device, serial line and Hamlib, both kept in the
// rig-control helper, the logger messages' link), the request adapter, the
// driver
// and the main window; starts the station in order (the "PTT/CAT settings"
// dialog before the window shows); and shuts it down exactly once, whatever
// ends it: the window's close box, SIGTERM, SIGINT, SIGHUP or SIGQUIT
// (through a self-pipe into the event loop), the end of the desktop session.
//
// The sound: the desktop's server (PulseAudio or PipeWire) natively, JACK
// and ALSA through PortAudio, in one device list (audio/sound_systems.h);
// the chosen devices are remembered by name beside the SetupFile.
//
// A sound device that cannot be opened is not the end at once: after the
// "Portaudio input/output error" message the operator may choose other
// devices in "SELECT SOUNDCARD"; "OK" tries them; "Cancel" asks whether to
// end the program (exit code 1) or to choose again. The dialog comes once
// the message box has been closed.
//
// Window thread only (the signal handler only writes one byte).
#pragma once

#include <QObject>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

namespace quorvel {

class AudioDevice;
class Clock;
class HamlibPort;
class LoggerLink;
class MainWindow;
class QtStationUi;
class SerialLine;
class StationDriver;

struct ProgramOptions {
  std::filesystem::path folder;  // the working folder (must exist)
  // The ports; null: the real ones (system clock, the desktop's sound, a
  // serial line).
  AudioDevice* audio = nullptr;
  Clock* clock = nullptr;
  SerialLine* serial = nullptr;
  HamlibPort* hamlib = nullptr;  // null: Hamlib in the rig-control helper, unless `serial` is given
  // Stand-ins for the modal dialogs of start-up and of a failed sound
  // device (the tests); null: the real dialogs.
  std::function<void()> pttCatDialog;
  std::function<bool()> soundcardDialog;  // true: OK and the streams opened
  std::function<bool()> endWithoutSound;  // after its "Cancel": true ends the program
  // Catch SIGTERM, SIGINT, SIGHUP and SIGQUIT (one program per process).
  bool catchSignals = true;
  // The logger messages on the network, as the logging settings say; false:
  // none at all (tests that do not look at them).
  bool loggerMessages = true;
};

class Program : public QObject {
  Q_OBJECT
 public:
  explicit Program(ProgramOptions options);
  ~Program() override;

  // Start-up in order, ending with the window shown. False when the program
  // ended during start-up (exit_code() says how).
  bool start();
  // start(), then the event loop; returns the exit code.
  int run();
  // The orderly shutdown (once), then the end of the event loop with `code`.
  void shutdown_and_quit(int code);
  bool shut_down() const { return shutDown_; }
  int exit_code() const { return exitCode_; }

  MainWindow& window() { return *window_; }
  StationDriver& driver() { return *driver_; }
  QtStationUi& ui() { return *ui_; }

 signals:
  // The orderly shutdown begins (a loop waiting for a box ends).
  void shutDownNow();

 private:
  void on_quit_request(int code);
  void shutdown_once(int code);
  bool offer_soundcard();
  // After "Cancel" in the offered dialog: true to end the program.
  bool ask_end_without_sound();
  // Runs the event loop until no message box is open (or the program ends).
  void wait_for_message_boxes();
  void install_signal_pipe();

  ProgramOptions options_;
  std::unique_ptr<Clock> ownClock_;
  std::unique_ptr<AudioDevice> ownAudio_;
  std::unique_ptr<SerialLine> ownSerial_;
  std::unique_ptr<HamlibPort> ownHamlib_;
  std::unique_ptr<LoggerLink> logger_;
  AudioDevice* audio_ = nullptr;
  std::unique_ptr<QtStationUi> ui_;
  std::unique_ptr<StationDriver> driver_;
  std::unique_ptr<MainWindow> window_;
  bool starting_ = false, recovering_ = false, shutDown_ = false;
  bool offerPending_ = false;    // an offer waits for its turn
  std::optional<int> quitCode_;  // an audio failure asked to end the program
  int exitCode_ = 0;
};

// The working folder: `--folder DIR` when given, else
// ~/.local/share/quorvel (the desktop's data folder), created when missing.
// Empty with `error` set when it cannot be made.
std::filesystem::path working_folder(const QString& given, QString& error);

}  // namespace quorvel
