// CallModeServices: everything the selective-calling layer needs of the
// station around it. The layer keeps its own state (CallModeState) and works
// only through this interface: requests towards the window and the window
// timers, the clock, the working folder for the heard log and received files,
// the transmit queue, the operator's texts and the receiver's readings.
// The station implements it; a test may give the layer a station of its own.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace quorvel {

class Clock;
class UiQueue;
struct CallModeState;

// The operator's texts the layer sends.
enum class OperatorText { Callsign, QtcMessage, QthMessage };

class CallModeServices {
 public:
  virtual ~CallModeServices() = default;

  virtual CallModeState& callmode_state() = 0;
  // Requests towards the window and the window timers.
  virtual UiQueue& ui() = 0;
  virtual Clock& clock() = 0;
  // Where the heard log and received files are kept.
  virtual std::filesystem::path working_folder() const = 0;

  // ---- the transmit queue; each edit is mirrored on the TransmitPane ----
  virtual bool transmit_queue_empty() = 0;
  virtual void transmit_append(std::string_view text) = 0;
  virtual void transmit_replace(std::string_view text) = 0;
  virtual void transmit_insert_at_caret(std::string_view text) = 0;

  // ---- the operator's settings ----
  virtual std::string operator_text(OperatorText which) = 0;
  // The check of the own callsign, as the last transmission set it.
  virtual int own_check() = 0;
  virtual bool text_colour() const = 0;
  virtual bool ten_minute_timestamp() const = 0;
  virtual float speed_factor() const = 0;
  // A speed command (6, 4.5, 3 or 2 baud), as from the menu.
  virtual void change_speed(int speedCommand) = 0;

  // ---- the receiver's readings now ----
  virtual int signal_level() const = 0;
  virtual int squelch_level() const = 0;
  virtual float snr_reading() const = 0;
};

}  // namespace quorvel
