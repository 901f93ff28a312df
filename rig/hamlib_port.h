// The HamlibPort port: a radio keyed through the Hamlib rig-control library,
// directly or through a rigctld. Real: HamlibRig (library quorvel_rig); the
// core only knows this interface. Everything here runs on the window thread,
// except the dial listener, which a port calls from a thread of its own.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "rig/hamlib_settings.h"

namespace quorvel {

// One radio model Hamlib knows.
struct RigModel {
  int number = 0;
  std::string maker;
  std::string model;
  bool operator==(const RigModel&) const = default;
};

// Hears the radio's dial: its frequency in MHz and Hamlib's name of its mode
// ("USB", "PKTUSB"; empty when unknown); no frequency once the connection
// has closed.
using DialListener = std::function<void(std::optional<double> frequencyMhz, std::string_view mode)>;

class HamlibPort {
 public:
  virtual ~HamlibPort() = default;
  // Connects to the radio with these settings, closing a connection made
  // before. False when the settings are unusable, the port or rigctld cannot
  // be reached, or the radio does not answer; last_error() says why.
  virtual bool open(const HamlibSettings& settings) = 0;
  // Releases the radio if this port keyed it, then disconnects. Nothing when
  // none is open.
  virtual void close() = 0;
  virtual bool is_open() const = 0;
  // Keys (true) or releases (false) the radio. False when Hamlib reports an
  // error; last_error() says which. Bounded in time: a vanished rigctld or a
  // silent radio gives an error after the time-outs, never a wait for ever.
  virtual bool set_ptt(bool on) = 0;
  // One line about the last failure of open or set_ptt; empty after a success.
  virtual std::string last_error() const = 0;
  // The models Hamlib knows, by number.
  virtual std::vector<RigModel> models() = 0;
  // From the next open() on, the radio's dial is read every few seconds, off
  // the caller's thread, and handed to `listener` when it changes; a radio
  // that does not answer leaves the last reading standing. Null: not read
  // (the default of a port that cannot read it). When this returns, the old
  // listener is not running and is not called again.
  virtual void set_dial_listener(DialListener listener) { (void)listener; }
};

}  // namespace quorvel
