// Station: one complete station (modem, transmitter, receiver, CallMode,
// settings) without a window. Several stations can live in one process.
//
// Threads: the window thread calls command(), timer_tick(), the transmit
// pane edits and deliver_ui(); the audio threads call the two callbacks.
// `mutex` guards the transmit queue and the non-atomic state shared between
// them; the audio callbacks take it at most once per block or per symbol
// boundary, and never wait for the window (requests go through the UiQueue).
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
#include "station/txrx.h"
#include "station/setup_values.h"
#include "station/device_choice.h"

namespace quorvel {

// The transmit queue: the text of the TransmitPane, owned by the core. The
// widget mirrors it through the UiQueue.
struct TransmitQueue {
  std::string text;
  // Removals made by the tone generator that the widget has not applied yet;
  // operator edits in widget positions are corrected by this count.
  Relaxed<int> pendingRemovals{0};
  // The widget's caret (-1: at the end), where the station inserts the QTC
  // and QTH texts and the alert acknowledgement.
  Relaxed<int> caret{-1};
};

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
  // The selective-calling layer's receive step for every character decided
  // since the last call, in order (the driver's window loop calls it).
  // Returns how many were processed.
  std::size_t process_received_chars();
  // Characters the layer never got because the window thread had not taken
  // the earlier ones (thousands in the ring: a window stalled for minutes).
  std::uint64_t lost_received_chars() const { return lostReceivedChars_.load(); }

  // ---- audio threads ----
  int input_callback(const float* input, unsigned long frames) override;
  int output_callback(float* output, unsigned long frames) override;
  // The tone generator's source (output audio thread): the first character
  // of the transmit queue, removed with its mirror request and echoed into
  // the ReceivePane; at the end of the text an RX click is posted.
  int take_char() override;
  // The receiver's decisions (input audio thread): printed into the
  // ReceivePane and the MonitorPane while the squelch is open, and every
  // character handed on to the selective-calling layer through the ring.
  void char_decided(int c, int signalLevel, float snrReading) override;

  // The request queue towards the window; usable from any thread.
  UiQueue& ui() override { return ui_; }
  Clock& clock() override { return *clock_; }

  // ---- what the selective-calling layer asks of the station ----
  CallModeState& callmode_state() override { return callMode; }
  std::filesystem::path working_folder() const override { return ports_.folder; }
  // The transmit queue's edits are made with their mirror request under
  // `mutex`, so the widget sees them in the same order as the tone
  // generator's removals.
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
  // Decided characters from the input audio thread to the window thread.
  SpscRing<ReceivedChar, 4096> receivedChars_;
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
