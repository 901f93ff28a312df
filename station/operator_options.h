// OperatorOptions: the menu switches. Not saved; every start begins with
// these defaults. Read by the audio threads, so each is an atomic word.
#pragma once

#include <atomic>

namespace quorvel {

struct OperatorOptions {
  std::atomic<bool> agcOff{false};
  std::atomic<bool> agcFast{false};
  std::atomic<bool> fastSymbolAveraging{true};
  std::atomic<int> hitParadeMinimum{3};
  std::atomic<bool> symbolMarker{true};
  std::atomic<int> waterfallInterval{50};  // ms, period of the DisplayTimer
  std::atomic<bool> blueWaterfall{true};
  std::atomic<bool> textColour{true};
  std::atomic<bool> tenMinuteTimestamp{true};
};

class Station;
// Option commands of the "Options" and "Display" menus (409 to 413, 418,
// 419, 440, 441, 451 to 454, 460, 461, 4100, 4101). Returns false for any
// other command.
bool handle_option_command(Station& station, int command);

}  // namespace quorvel
