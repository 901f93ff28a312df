// StationDriver: the front-end API of one station. Every front end (the Qt
// window, jvkmodem, the simulated band, the tests) drives its station through
// it and nothing else: it owns the station and the window loop, takes every
// lock inside, and hands out copies.
//
// Threads: every member runs on the window thread (the thread that created
// the driver), except audio(), whose callbacks belong to the audio threads,
// and set_dial_readout(), which rig control may call from its own (the
// driver hands it to the station's HamlibPort as its dial listener).
// The window is reached only from pump(), on the window thread.
//
// The window loop, once for all front ends:
// - pump() delivers the queued requests to the window, carries out the
//   clicks the program posted, in order, and fires the window timers that
//   are due on the station's clock; it runs again until nothing is left.
//   Nothing the window does for a request may run an event loop of its
//   own (a message box is shown, not run): the station would stand still
//   until that loop ended. A pump() called from inside another all the same
//   returns at once; the outer one then runs once more.
// - wake_fd() becomes readable when requests wait; next_timer_due_ms() says
//   when the next timer falls due. A window watches the one and sets a
//   single-shot timer for the other, and calls pump() for both.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "audio/audio_device.h"
#include "logbook/qso_form.h"
#include "common/commands.h"
#include "station/ports.h"
#include "common/ui_port.h"

namespace quorvel {

struct SoundcardDialogState;

class Station;
struct PttCatDialogState;
struct DeepTuning;
enum class PttMethod;
struct HamlibSettings;
struct LoggerSettings;

// What a command was to the core.
enum class CommandOutcome {
  Done,        // carried out completely by the station
  WindowPart,  // the window must now do its part (a dialog, the clipboard, a
               // file chooser; after Select All the station has paused)
  Unknown,     // no command has this id
};

// The station texts the operator edits in the dialogs.
enum class ProfileText { Callsign, Qtc, Qth };

enum class LinkState { Receiving, Transmitting, Paused };

// One copy per display tick of everything the display and meters show.
struct DisplaySnapshot {
  std::array<float, 1328> smoothedSpectrum{};
  std::array<float, 1328> peakMarks{};
  int signalLevel = 0;
  int squelchLevel = 0;
  float snrReading = 0.0f;
  float speedEstimate = 0.0f;
  std::uint64_t blockCount = 0;  // block steps run so far
  LinkState link = LinkState::Receiving;
  bool callModeOn = false;
  bool blueWaterfall = true;
  bool symbolMarker = true;
  int waterfallBrightness = 0;
};

// Small values a front end may show or wait for.
struct StationStatus {
  LinkState link = LinkState::Receiving;
  bool callModeOn = false, active = false, soundOn = false, cqCalling = false;
  int signalLevel = 0, squelchLevel = 0;
  float snrReading = 0.0f, speedEstimate = 0.0f;
  float speedFactor = 1.0f;
  int replyBusyTicks = 0;             // ReplyTimer ticks that found the channel busy
  std::uint64_t emptyBoundaries = 0;  // symbol boundaries that found the transmit queue empty
  std::uint64_t blockCount = 0;
  std::uint64_t droppedRequests = 0;
  // The radio's dial frequency as rig control last read it; none while no
  // radio reports one (set_dial_readout).
  std::optional<double> dialFrequencyMhz;
};

// The "SELECT SOUNDCARD" dialog: the devices that offer an input, those
// that offer an output, each as "name (sound system; directions; desktop
// default)" in device order, and the preselection (positions in the boxes).
struct SoundcardChoice {
  std::vector<std::string> inputs, outputs;  // empty without devices
  int inputSelection = -1;
  int outputSelection = -1;
};

class StationDriver {
 public:
  // `window` receives the station's requests (a HeadlessUi, the Qt adapter).
  StationDriver(StationPorts ports, StationUi& window);
  ~StationDriver();
  StationDriver(const StationDriver&) = delete;
  StationDriver& operator=(const StationDriver&) = delete;

  // ---- start-up and shutdown ----
  // Settings, audio in the receive arrangement, check code, timers, check
  // marks; the radio chosen through Hamlib in the last run, connected again
  // (station/hamlib_dialog.h); then `pttCatDialog` (the window shows
  // the "PTT/CAT settings" dialog there, modally, before it is visible);
  // then the CAT commands of the SetupFile, the title and the keyboard focus.
  void start(const std::function<void()>& pttCatDialog = {});
  // Writes the SetupFile, stops the timers and the audio, releases the radio
  // and closes the serial port. Safe to call twice.
  void shutdown();

  // ---- the window loop ----
  std::size_t pump();
  // True while a pump() runs (a window must not wait for one then).
  bool pumping() const { return pumpDepth_ > 0; }
  int wake_fd() const;
  std::optional<std::int64_t> next_timer_due_ms();
  // Fires the earliest timer due at or before `untilMs` (then pumps); for
  // front ends on a virtual clock. Returns the timer fired.
  std::optional<Timer> fire_next_timer(std::int64_t untilMs);
  struct TimerInfo {
    bool running = false;
    int periodMs = 0;
    std::int64_t dueMs = 0;
    std::uint64_t starts = 0;  // times it was started
  };
  TimerInfo timer(Timer timer);
  // With `hold`, posted clicks wait for take_posted_click() instead of being
  // carried out (a front end that steps them itself, the tests).
  void hold_posted_clicks(bool hold) { holdClicks_ = hold; }
  std::optional<int> take_posted_click();

  // ---- operator actions ----
  CommandOutcome command(int id);
  // The operator typed at the end of the TransmitPane / replaced `length`
  // characters at `widgetPosition` (the widget's own positions).
  void transmit_type(std::string_view text);
  void transmit_edit(int widgetPosition, int length, std::string_view text);
  // Where the TransmitPane's caret stands (insertions made by the station,
  // QTC, QTH and the alert acknowledgement, go there).
  void set_transmit_caret(int widgetPosition);
  // "File to send": inserts "[name]" and the file's text (at most 20000
  // bytes, CR LF read as LF) at the caret, replacing `selectionLength`
  // characters there. False when the file cannot be read.
  bool send_file(const std::string& path, int widgetPosition, int selectionLength);
  void set_squelch_level(int level);
  // The display confines SignalLevel to the meter and writes it back.
  void set_signal_level(int level);
  void set_brightness(int value);  // 0..100
  void select_heard(std::string_view entry);
  void help_request();
  void alert_closed(int alertId);

  // ---- dialogs ----
  std::string profile_text(ProfileText which);
  // "OK": the text cut to its capacity (79 or 255) and stripped of line
  // breaks is stored; the focus goes to the TransmitPane. After the
  // Callsign dialog (OK or not) the title is set again: call
  // callsign_dialog_closed.
  void profile_dialog_ok(ProfileText which, std::string_view text);
  void callsign_dialog_closed();
  PttCatDialogState ptt_cat_dialog_open();
  void ptt_cat_choose(PttMethod method);
  bool ptt_cat_apply(int portPosition, const std::string& portName, int rigPosition);
  // "Apply" with the rig list's last entry, Hamlib, and its fields as the
  // operator left them (station/hamlib_dialog.h).
  bool ptt_cat_apply_hamlib(int portPosition, const HamlibSettings& fields);
  // Why the last connection or keying through Hamlib failed; empty after a
  // success.
  std::string hamlib_error();
  void ptt_cat_dialog_closed();
  SoundcardChoice soundcard_dialog_open();
  // "OK": reopens the streams on the chosen devices. False when they could
  // not be opened (the message has been shown).
  bool soundcard_dialog_ok(int inputPosition, int outputPosition);

  // ---- the logbook (logbook/) ----
  // The "Log QSO" dialog's fields, prefilled: the call chosen in the
  // HeardList, else the last one heard in a header; the time on when that
  // call was first heard in this run, else now; the time off now; the dial
  // frequency (the radio's, else the last one the operator typed); mode and
  // submode from the logging settings; RST "599" both ways.
  QsoForm log_qso_form();
  // "OK": the fields become one record appended to Logbook.adi and the
  // messages to the loggers on the network. Empty when it was logged;
  // otherwise one line for the operator, and nothing was written (the
  // dialog keeps its values).
  std::string log_qso(const QsoForm& form);
  // The band a frequency field names ("40m"), empty when none.
  std::string band_of(std::string_view frequencyText) const;
  LoggerSettings logger_settings();
  // Stores new logging settings (the file, the logger messages' place).
  // Empty when stored; otherwise one line and nothing changed.
  std::string set_logger_settings(const LoggerSettings& settings);
  // The radio's dial frequency and mode as rig control reads them; none
  // when it reports none. May be called from any thread (a poller's own).
  void set_dial_readout(std::optional<double> frequencyMhz, std::string_view mode);

  // ---- reads ----
  void snapshot(DisplaySnapshot& out);
  StationStatus status();
  std::string transmit_text();
  std::vector<std::string> heard_list();
  std::string title();
  bool checked(int command);

  // ---- for command-line front ends and simulations ----
  // The audio entry points, for a simulated or file-fed device.
  AudioCallbacks& audio();
  // Observers on the audio threads: every decoded character, every
  // character taken for transmission. Null removes.
  void set_char_observer(void (*observer)(void* user, int c), void* user);
  void set_taken_observer(void (*observer)(void* user, std::uint8_t c), void* user);
  // Receiver settings a command-line front end chooses.
  struct ReceiverSettings {
    int hitParadeMinimum = 3;
    bool agcOff = false, agcFast = false, fastSymbolAveraging = true;
  };
  void set_receiver_settings(const ReceiverSettings& settings);
  // The deep receiver instead of the standard one; `tuning` null keeps its
  // defaults.
  void use_deep_receiver(bool deep, const DeepTuning* tuning = nullptr);
  // Opens the input and the output on these device numbers and brings up
  // the receive arrangement. False when it failed (the message went to the
  // window).
  bool use_sound_devices(int input, int output);
  bool use_sound_device(int device) { return use_sound_devices(device, device); }
  // Stops and closes the InputStream and ends the audio library.
  void stop_audio();
  // Frames transmissions as an Active CallMode station with this callsign.
  void frame_as_callmode(std::string_view callsign);
  // Puts the station in the transmitting state without starting a stream or
  // keying a radio, so that audio().output_callback renders the transmit
  // queue (the tone generator is silent outside a transmission); for
  // writing a transmission to a file.
  void render_transmission();

  // The station's records, for the core's own tests. Front ends never call
  // it (a test of the build keeps tools/ and ui/ from it).
  Station& station_internals();

 private:
  struct Logbook;
  void before_event();
  // Headers heard since the last call, and a Status for the loggers when
  // something they show changed (at most every 200 ms on the station clock).
  void logbook_tick(bool statusNow = false);
  std::string dx_call();
  std::optional<double> dial_or_typed_frequency();
  std::string station_callsign();
  void pick_up_timers();
  void run_loop(bool timersByClock);
  void fire(Timer timer);
  void watch_streams();
  void resync();

  std::unique_ptr<Station> station_;
  StationUi& window_;
  std::unique_ptr<Logbook> logbook_;
  struct ArmedTimer {
    bool running = false;
    int periodMs = 0;
    std::int64_t dueMs = 0;
    std::uint64_t generation = 0;
    std::uint64_t starts = 0;
  };
  std::array<ArmedTimer, 5> timers_{};
  bool holdClicks_ = false;
  int pumpDepth_ = 0;
  bool pumpAgain_ = false;
  bool started_ = false, shutDown_ = false;
  bool streamLostShown_ = false;  // until both streams run again
  // The list the open "SELECT SOUNDCARD" dialog shows.
  std::unique_ptr<SoundcardDialogState> shownSoundcard_;
};

}  // namespace quorvel
