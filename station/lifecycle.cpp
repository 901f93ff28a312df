#include "station/lifecycle.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "audio/audio_streams.h"
#include "callmode/callmode.h"
#include "callmode/crc8.h"
#include "station/station.h"
#include "transmitter/rig_control.h"
#include "transmitter/serial_line.h"
#include "ui/setup_file.h"

namespace quorvel {

void start_station(Station& s) {
  const auto& folder = s.ports().folder;
  SetupValues values;
  ensure_setup_file(folder);
  load_setup(folder, values);
  // The slider's range is 0..100; a stored value outside it comes back clamped.
  values.waterfallBrightness = std::clamp(values.waterfallBrightness, 0, 100);
  {
    std::lock_guard lock(s.mutex);
    s.setup = values;
  }
  s.receiver.SquelchLevel.store(425, std::memory_order_relaxed);
  s.options.hitParadeMinimum.store(3, std::memory_order_relaxed);

  // From here on the input callback runs.
  restart_audio(s);

  std::string callsign;
  {
    std::lock_guard lock(s.mutex);
    callsign = s.setup.profile.callsign;
    s.callMode.ownCheck = call_check(callsign);
  }

  // The menus start with their default check marks.
  show_option_checks(s);
  show_callmode_checks(s);
  s.ui().set_menu_check(kCmdSpeed6, true);

  s.ui().start_timer(Timer::Clock, kClockTimerMs);
  s.ui().start_timer(Timer::Display, kDisplayTimerMs);

  // The window shows the "PTT/CAT settings" dialog here, modally, before it
  // is visible (ptt_cat_dialog_open, ptt_cat_choose, ptt_cat_apply); however
  // it closes, the CAT commands of the SetupFile are prepared next.
  apply_cat_file(s);

  s.ui().set_title(std::string(kProgramTitle) + "  " + callsign);
  s.ui().focus_transmit_pane();
}

void shutdown_station(Station& s) {
  SetupValues values;
  {
    std::lock_guard lock(s.mutex);
    strip_char(s.setup.profile.callsign, '\n');
    strip_char(s.setup.profile.callsign, '\r');
    values = s.setup;
  }
  save_setup(s.ports().folder, values);
  s.ui().stop_timer(Timer::Clock);
  shutdown_audio(s);
  if (SerialLine* line = s.ports().serial; line && line->is_open()) {
    // A transmitter is not left keyed when the program ends.
    if (s.txrx.transmitting.load(std::memory_order_relaxed)) unkey_radio(s);
    line->close();
  }
}

}  // namespace quorvel
