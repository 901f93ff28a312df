// OperatorOptions: the menu switches. Not saved; every start begins with
// these defaults. Read by the audio threads, so each is an atomic word.
#pragma once

#include "common/relaxed.h"

#include <atomic>

#include "receiver/receiver.h"

namespace quorvel {

// The receiver's settings (agcOff, agcFast, fastSymbolAveraging,
// hitParadeMinimum) and the window's.
struct OperatorOptions : ReceiverOptions {
  Relaxed<bool> symbolMarker{true};
  Relaxed<int> waterfallInterval{50};  // ms, period of the DisplayTimer
  Relaxed<bool> blueWaterfall{true};
  Relaxed<bool> textColour{true};
  Relaxed<bool> tenMinuteTimestamp{true};
};

class Station;
// Option commands of the "Options" and "Display" menus (AGC, symbol
// averaging, hit parade, symbol marker, waterfall speed and colour, text
// colour, timestamp). Returns false for any other command.
bool handle_option_command(Station& station, int command);

}  // namespace quorvel
