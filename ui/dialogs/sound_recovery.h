// When the sound devices cannot be opened (the first start on a machine whose
// device 0 is an output without input, or a card that refuses the rate), the
// station shows "Portaudio input error" and asks the window to end the
// program. Rather than leave the operator without a way to choose another
// device, the window then offers "SELECT SOUNDCARD": "OK" retries with the
// chosen devices (again after each failure, whose message the station shows),
// "Cancel" or the close box give up.
#pragma once

#include "station/driver.h"

class QWidget;

namespace quorvel::ui {

// Returns true when the streams run on the devices the operator chose, false
// when the operator gave up: the program then ends with exit code 1.
// The station's request to end the program, made by each failed attempt,
// must be ignored while this runs (see sound_recovery_running()).
bool recover_sound_devices(StationDriver& driver, QWidget* parent = nullptr);

// True while recover_sound_devices() runs: the window's StationUi::quit()
// then only notes the request.
bool sound_recovery_running();

}  // namespace quorvel::ui
