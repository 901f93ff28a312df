// HamlibRig: the HamlibPort on the Hamlib library (libhamlib).
//
// The direct route opens Hamlib's model on the device at the speed, with PTT
// by CAT, by the DTR or RTS line (of the device or of another port), or by a
// CM108 GPIO pin (on a /dev/hidrawN). The rigctld route is Hamlib's network
// model talking to a running rigctld at host:port, which keys the radio the
// way it was started to.
//
// Hamlib's own messages are switched off. Hamlib sets SIGPIPE to be
// ignored, process-wide, when it opens a network connection, so a rigctld
// that has gone gives write errors, not the end of the program. The rigctld
// route uses a one-second time-out without retries, so a rigctld that stops
// answering gives an error within about a second.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "rig/hamlib_port.h"

namespace quorvel {

// What the radio's dial shows: the frequency in Hz and Hamlib's name of the
// mode ("USB", "PKTUSB"; empty when the radio does not tell).
struct DialReading {
  double hz = 0;
  std::string mode;
  bool operator==(const DialReading&) const = default;
};

class HamlibRig final : public HamlibPort {
 public:
  HamlibRig() = default;
  ~HamlibRig() override;
  HamlibRig(const HamlibRig&) = delete;
  HamlibRig& operator=(const HamlibRig&) = delete;

  bool open(const HamlibSettings& settings) override;
  void close() override;
  bool is_open() const override { return rig_ != nullptr; }
  bool set_ptt(bool on) override;
  std::string last_error() const override { return error_; }
  std::vector<RigModel> models() override;

  // The PTT state as the radio reports it; nothing when none is open or it
  // cannot be read.
  std::optional<bool> read_ptt();
  // The dial of the current VFO; nothing when none is open or the frequency
  // cannot be read.
  std::optional<DialReading> read_dial();

 private:
  void* rig_ = nullptr;  // RIG*
  bool keyed_ = false;
  std::string error_;
  std::string where_;  // describe_hamlib of the open settings
};

// Every model Hamlib knows, by number.
std::vector<RigModel> hamlib_models();

}  // namespace quorvel
