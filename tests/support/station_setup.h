// The station most rig and switching tests start from: the serial port at
// 9600 baud 8N1 and a clear channel (nothing above the default squelch).
#pragma once

#include "station/station.h"

namespace quorvel {

inline void use_9600_8n1_and_a_clear_channel(Station& s) {
  s.setup.baudRate = 9600;
  s.setup.parity = "N";
  s.setup.dataBits = 8;
  s.setup.stopBits = 1;
  s.receiver.SquelchLevel = 425;
  s.receiver.SignalLevel = 1000;  // weaker than the squelch: the channel is clear
}

}  // namespace quorvel
