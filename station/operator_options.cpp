/*
 * Sets OperatorOptions from menu commands, each command pair choosing one value of a switch, then
 * moves that menu's check mark with check_menu_entry. Waterfall speed also restarts the
 * DisplayTimer with the new period and returns early, checking the menu itself.
 */
#include "station/operator_options.h"

#include "common/commands.h"
#include "station/station.h"

namespace quorvel {

bool handle_option_command(Station& s, int command) {
  OperatorOptions& o = s.options;
  switch (command) {
    case kCmdAgcOff:  // agcFast stays as it was
      o.agcOff = true;
      break;
    // Fast and slow both turn AGC on; agcFast is true only for the fast command.
    case kCmdAgcFast:
    case kCmdAgcSlow:
      o.agcOff = false;
      o.agcFast = command == kCmdAgcFast;
      break;
    case kCmdAveragingFast:
    case kCmdAveragingSlow: o.fastSymbolAveraging = command == kCmdAveragingFast; break;
    case kCmdHitParade3:
    // The hit-parade minimum becomes 3 or 6.
    case kCmdHitParade6: o.hitParadeMinimum = command == kCmdHitParade3 ? 3 : 6; break;
    case kCmdMarkerOn:
    case kCmdMarkerOff: o.symbolMarker = command == kCmdMarkerOn; break;
    case kCmdWaterfallFast:
    case kCmdWaterfallSlow:
      // The fast command gives 20 ms between display ticks, the slow one 50 ms, the start value.
      o.waterfallInterval = command == kCmdWaterfallFast ? 20 : 50;
      // Set here because this case returns before the shared check-mark call below.
      check_menu_entry(s.ui(), command);
      // The DisplayTimer restarts with the new period at once, also while
      // transmitting or paused.
      s.ui().stop_timer(Timer::Display);
      s.ui().start_timer(Timer::Display, o.waterfallInterval);
      return true;
    case kCmdWaterfallBlue:
    case kCmdWaterfallGreen: o.blueWaterfall = command == kCmdWaterfallBlue; break;
    case kCmdTextColourOn:
    case kCmdTextColourOff: o.textColour = command == kCmdTextColourOn; break;
    case kCmdTimestampOn:
    case kCmdTimestampOff: o.tenMinuteTimestamp = command == kCmdTimestampOn; break;
    // An unknown command changes no option and no check mark.
    default: return false;
  }
  check_menu_entry(s.ui(), command);
  return true;
}

}  // namespace quorvel
