// The station's two audio streams on its AudioDevice: opening (with the
// failure message and the end of the program), the receive arrangement, and
// shutdown; the "SELECT SOUNDCARD" dialog's model.
#pragma once

#include <string>
#include <vector>

#include "station/device_choice.h"

namespace quorvel {

class Station;

// Stop the stream of that direction, wait 500 ms, initialise the library,
// find the remembered devices in its list (device_choice.h), open the stream
// on the chosen devices and start it. On failure: terminate the library once,
// show "Portaudio input error" / "Portaudio output error" with the library's
// error text (or the name of the remembered device that is not there), and
// ask the window to quit with code 1. Returns false on failure.
bool open_input_stream(Station& station);
bool open_output_stream(Station& station);
// The receive arrangement: InputStream running, OutputStream stopped. False
// when a stream could not be opened (the message and the quit request went
// to the window). Once both opened, a station that remembers its devices
// writes them to the side file when they changed.
bool restart_audio(Station& station);
// At shutdown: stop and close the InputStream and end the audio library.
void shutdown_audio(Station& station);

// What the window is told once when a running stream is no longer served.
inline constexpr const char* kSoundDeviceStoppedText =
    "The sound device stopped: it no longer delivers sound (unplugged, or its sound server ended). "
    "Choose it again with SELECT SOUNDCARD.";

// The "SELECT SOUNDCARD" dialog, without its window: the devices that offer
// an input in one box, those that offer an output in the other, by name
// with the sound system and whether it is the desktop's default, in device
// order; the chosen devices preselected.
struct SoundcardEntry {
  std::string label;  // device_label()
  int number = -1;    // the device number when the list was read
  DeviceRef ref;
};
struct SoundcardDialogState {
  std::vector<SoundcardEntry> inputs, outputs;  // empty without devices
  int inputSelection = -1;                      // the position to select in the input box
  int outputSelection = -1;                     // and in the output box
};
// The dialog's lists and selections (empty when the station has no sound
// device). The library is initialised for the reading and ended again, so
// that the lists are there also after a failed opening.
SoundcardDialogState open_soundcard_dialog(Station& station);
// "OK": the entries selected in the two boxes of `shown` (-1: no selection)
// become the chosen devices, by name and by number, the streams are reopened
// on them in the receive arrangement, and the keyboard focus goes to the
// TransmitPane. "Cancel" and the close box change nothing and need no call.
bool soundcard_dialog_ok(Station& station, const SoundcardDialogState& shown, int inputPosition, int outputPosition);

}  // namespace quorvel
