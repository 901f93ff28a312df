#include "station/lifecycle.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "station/audio_streams.h"
#include "callmode/callmode.h"
#include "callmode/crc8.h"
#include "common/commands.h"
#include "station/station.h"
#include "station/rig_control.h"
#include "rig/serial_line.h"
#include "station/setup_file.h"

namespace quorvel {

void start_station(Station& s) {
  const auto& folder = s.ports().folder;
  SetupValues values;
  ensure_setup_file(folder);
  SetupFileCheck check;
  load_setup(folder, values, &check);
  if (check.damaged) {
    // Said once, here: the copy is made now, so that the file as it was is
    // kept whatever happens before the settings are written at exit.
    const std::string message = damaged_setup_message(check, keep_damaged_copy(folder));
    std::fprintf(stderr, "%s\n", message.c_str());
    s.ui().message_box(kDamagedSetupCaption, message, MessageIcon::Warning);
  }
  // The slider's range is 0..100; a stored value outside it comes back clamped.
  values.waterfallBrightness = std::clamp(values.waterfallBrightness, 0, 100);
  {
    std::lock_guard lock(s.mutex);
    s.setup = values;
  }
  s.receiver.SquelchLevel.store(425);
  s.options.hitParadeMinimum.store(3);

  // From here on the input callback runs.
  restart_audio(s);

  {
    std::lock_guard lock(s.mutex);
    s.callMode.ownCheck = call_check(s.setup.profile.callsign);
  }

  // The menus start with their default check marks.
  for (const CommandEntry& e : command_table())
    if (e.checkable) s.ui().set_menu_check(e.id, e.checkedAtStart);

  s.ui().start_timer(Timer::Clock, kClockTimerMs);
  s.ui().start_timer(Timer::Display, kDisplayTimerMs);
}

std::string window_title(Station& s) {
  std::lock_guard lock(s.mutex);
  return std::string(kProgramTitle) + "  " + s.setup.profile.callsign;
}

void finish_start(Station& s) {
  // However the "PTT/CAT settings" dialog closed, the CAT commands of the
  // SetupFile are prepared.
  apply_cat_file(s);
  s.ui().set_title(window_title(s));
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
  close_radio_ports(s);
}

}  // namespace quorvel
