/*
 * Shows the SELECT SOUNDCARD dialog again after each failed attempt, and counts runs in progress
 * so sound_recovery_running() can report one.
 */
#include "ui/dialogs/sound_recovery.h"

#include "ui/dialogs/soundcard_dialog.h"

namespace quorvel::ui {

namespace {
int running = 0;
}

bool sound_recovery_running() { return running > 0; }

bool recover_sound_devices(StationDriver& driver, QWidget* parent) {
  ++running;
  SoundcardResult result;
  do result = run_soundcard_dialog(driver, parent);
  while (result == SoundcardResult::Failed);
  --running;
  return result == SoundcardResult::Opened;
}

}  // namespace quorvel::ui
