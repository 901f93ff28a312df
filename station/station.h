// Station: one complete station (modem, transmitter, receiver, CallMode,
// settings) without a window. Several stations can live in one process.
//
// Threads: the window thread calls command(), timer_tick(), the transmit
// pane edits and process_audio_events(); the audio threads call the two
// callbacks. The callbacks take no lock, allocate nothing and make no window
// request: the input thread hands its decided characters over through a
// ring, the output thread takes its text from the TransmitQueue without a
// lock, and the window thread turns both into requests and CallMode's work.
// `mutex` guards the settings and the other non-atomic state the window
// side shares with the rig and sound-device helpers.
#pragma once

#include "common/relaxed.h"

#include <atomic>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>

#include "audio/audio_device.h"
#include "callmode/callmode.h"
#include "callmode/callmode_services.h"
#include "callmode/callmode_state.h"
#include "common/spsc_ring.h"
#include "modem/mode_parameters.h"
#include "receiver/receiver.h"
#include "common/clock.h"
#include "station/operator_options.h"
#include "station/ports.h"
#include "common/ui_queue.h"
#include "transmitter/tone_generator.h"
#include "station/rig_control.h"
#include "station/transmit_queue.h"
#include "station/txrx.h"
#include "station/setup_values.h"
#include "station/device_choice.h"

namespace quorvel {

class Station final : public AudioCallbacks, public CallModeServices, public TransmitSource, public ReceiverSink {
 public:
  explicit Station(StationPorts ports = {});
  ~Station() override;
  Station(const Station&) = delete;
  Station& operator=(const Station&) = delete;

  // ---- window thread ----
  // A menu command or button click (a click made by the program is the same).
  // False when the station does not carry out this id.
  bool command(int id);
  // A window timer fired.
  void timer_tick(Timer timer);
  // The operator closed the ALERT dialog `alertId`: the acknowledgement is
  // queued (defined with the selective-calling layer).
  void alert_closed(int alertId);

  // The operator's edits of the TransmitPane. Positions are those of the
  // widget; they are corrected for removals it has not applied yet.
  void transmit_type(std::string_view text);  // typed at the end
  // With `mirror` the widget is told too (an edit the station made for it).
  void transmit_edit(int widgetPosition, int length, std::string_view text, bool mirror = false);
  // The widget applied one transmit_remove_first request.
  void transmit_removal_applied();
  // Inserts at the widget's caret (the end when it has none) and mirrors it.
  void transmit_insert_at_caret(std::string_view text) override;
  std::string transmit_text();

  // An observer of every decoded character (input audio thread), called
  // before the character is handed on to the selective-calling layer. Null
  // removes it.
  void set_char_observer(void (*observer)(void* user, int c), void* user);
  // What the audio threads did since the last call (the driver's window loop
  // calls it): the characters the tone generator took are removed from the
  // TransmitPane's mirror and echoed, the end of the text asks for RX, and
  // every decided character is printed into the panes (when the squelch was
  // open) and goes through the selective-calling layer's receive step, in
  // order. Returns how many decided characters were processed.
  std::size_t process_audio_events();
  // Characters the layer never got because the window thread had not taken
  // the earlier ones (thousands in the ring: a window stalled for minutes).
  std::uint64_t lost_received_chars() const { return lostReceivedChars_.load(); }

  // ---- audio threads ----
  int input_callback(const float* input, unsigned long frames) override;
  int output_callback(float* output, unsigned long frames) override;
  // The tone generator's source (output audio thread): the first character
  // of the transmit queue; at the end of the text the window is told to
  // click RX.
  int take_char() override;
  // The receiver's decisions (input audio thread), handed to the window
  // thread through the ring with whether the squelch was open.
  void char_decided(int c, int signalLevel, float snrReading) override;

  // The request queue towards the window; usable from any thread.
  UiQueue& ui() override { return ui_; }
  Clock& clock() override { return *clock_; }

  // ---- what the selective-calling layer asks of the station ----
  CallModeState& callmode_state() override { return callMode; }
  std::filesystem::path working_folder() const override { return ports_.folder; }
  // The transmit queue's edits are made with their mirror request under the
  // queue's lock, after the removals of what was taken before them, so the
  // widget sees them in the order they were made.
  bool transmit_queue_empty() override;
  void transmit_append(std::string_view text) override;
  void transmit_replace(std::string_view text) override;
  std::string operator_text(OperatorText which) override;
  int own_check() override;
  bool text_colour() const override { return options.textColour.load(); }
  bool ten_minute_timestamp() const override { return options.tenMinuteTimestamp.load(); }
  float speed_factor() const override { return mode.speedFactor.load(); }
  void change_speed(int speedCommand) override;
  int signal_level() const override { return receiver.SignalLevel.load(); }
  int squelch_level() const override { return receiver.SquelchLevel.load(); }
  float snr_reading() const override { return receiver.SnrReading.load(); }
  const StationPorts& ports() const { return ports_; }

  // ---- the records (plain state, as the subsystems define it) ----
  std::mutex mutex;
  ModeParameters mode;
  OperatorOptions options;
  ToneGenerator tone;
  TransmitQueue transmitQueue;
  ReceiverState receiver;
  CallModeState callMode;
  SetupValues setup;
  // The sound devices by name (device_choice.h): found again in the list at
  // each opening; remembered in the side file when `rememberSoundDevices`
  // (the window program; never the command-line tools).
  RememberedDevices soundDevices;
  bool rememberSoundDevices = false;
  TxRxState txrx;
  RadioLink radio;

 private:
  StationPorts ports_;
  SystemClock systemClock_;
  Clock* clock_;
  UiQueue ui_;
  // The window side of a taken character: mirror removal and echo.
  void report_taken(char ch);
  // Decided characters from the input audio thread to the window thread,
  // with whether the squelch was open for them.
  struct Decided {
    ReceivedChar received;
    bool shown = false;
  };
  SpscRing<Decided, 4096> receivedChars_;
  // Set by the output thread when it found the text all taken.
  std::atomic<bool> textEnded_{false};
  Relaxed<std::uint64_t> lostReceivedChars_{0};
  void (*charObserver_)(void* user, int c) = nullptr;
  void* charObserverUser_ = nullptr;
};

// Speed commands (kCmdSpeed6 to kCmdSpeed2): set speedFactor and the check
// marks. Returns false for any other command.
bool handle_speed_command(Station& station, int command);
// The Options entry "Deep receiver" (kCmdDeepReceiver): switches between the standard and the deep receiver and sets
// the entry's check mark. Returns false for any other command.
bool handle_receiver_command(Station& station, int command);

}  // namespace quorvel
