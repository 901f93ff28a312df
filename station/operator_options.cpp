#include "station/operator_options.h"

#include <initializer_list>

#include "station/station.h"

namespace quorvel {

namespace {

// Puts the check mark on `chosen` and removes it from the other entries of
// its submenu.
void check_group(Station& s, std::initializer_list<int> group, int chosen) {
  for (int id : group) s.ui().set_menu_check(id, id == chosen);
}

}  // namespace

bool handle_option_command(Station& s, int command) {
  OperatorOptions& o = s.options;
  switch (command) {
    case 409:  // AGC Off: agcFast stays as it was
      o.agcOff = true;
      check_group(s, {409, 410, 411}, command);
      return true;
    case 410:
      o.agcOff = false;
      o.agcFast = true;
      check_group(s, {409, 410, 411}, command);
      return true;
    case 411:
      o.agcOff = false;
      o.agcFast = false;
      check_group(s, {409, 410, 411}, command);
      return true;
    case 4100:
    case 4101:
      o.fastSymbolAveraging = command == 4100;
      check_group(s, {4100, 4101}, command);
      return true;
    case 440:
    case 441:
      o.hitParadeMinimum = command == 440 ? 3 : 6;
      check_group(s, {440, 441}, command);
      return true;
    case 418:
    case 419:
      o.symbolMarker = command == 418;
      check_group(s, {418, 419}, command);
      return true;
    case 412:
    case 413:
      o.waterfallInterval = command == 412 ? 20 : 50;
      check_group(s, {412, 413}, command);
      // The DisplayTimer restarts with the new period at once, also while
      // transmitting or paused.
      s.ui().stop_timer(Timer::Display);
      s.ui().start_timer(Timer::Display, o.waterfallInterval);
      return true;
    case 451:
    case 452:
      o.blueWaterfall = command == 451;
      check_group(s, {451, 452}, command);
      return true;
    case 453:
    case 454:
      o.textColour = command == 453;
      check_group(s, {453, 454}, command);
      return true;
    case 460:
    case 461:
      o.tenMinuteTimestamp = command == 460;
      check_group(s, {460, 461}, command);
      return true;
    default: return false;
  }
}

}  // namespace quorvel
