// Station: one complete station (modem, transmitter, receiver, CallMode,
// settings) without a window. Several stations can live in one process.
//
// Threads: the window thread calls command(), timer_tick(), the transmit
// pane edits and deliver_ui(); the audio threads call the two callbacks.
// `mutex` guards the transmit queue and the non-atomic state shared between
// them; the audio callbacks take it at most once per block or per symbol
// boundary, and never wait for the window (requests go through the UiQueue).
#pragma once

#include "modem/relaxed.h"

#include <atomic>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>

#include "audio/audio_device.h"
#include "callmode/callmode_state.h"
#include "modem/mode_parameters.h"
#include "receiver/receiver.h"
#include "station/clock.h"
#include "station/operator_options.h"
#include "station/ports.h"
#include "station/ui_queue.h"
#include "transmitter/tone_generator.h"
#include "transmitter/rig_control.h"
#include "transmitter/txrx.h"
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

class Station final : public AudioCallbacks {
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
  void transmit_insert_at_caret(std::string_view text);
  std::string transmit_text();

  // An observer of every decoded character (input audio thread), called
  // before the selective-calling layer gets it. Null removes it.
  void set_char_observer(void (*observer)(void* user, int c), void* user);

  // ---- audio threads ----
  int input_callback(const float* input, unsigned long frames) override;
  int output_callback(float* output, unsigned long frames) override;

  // The request queue towards the window; usable from any thread.
  UiQueue& ui() { return ui_; }
  Clock& clock() { return *clock_; }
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
  void (*charObserver_)(void* user, int c) = nullptr;
  void* charObserverUser_ = nullptr;
  static void received_char(void* station, int c);
};

// Speed commands (kCmdSpeed6 to kCmdSpeed2): set speedFactor and the check
// marks. Returns false for any other command.
bool handle_speed_command(Station& station, int command);

// Puts the check mark on `chosen` and takes it from the other entries of its
// check group (the command table's).
void check_menu_entry(Station& station, int chosen);

}  // namespace quorvel
