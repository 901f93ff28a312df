// The station's two audio streams on its AudioDevice: opening (with the
// failure message and the end of the program), the receive arrangement, and
// shutdown.
#pragma once

#include <string>
#include <vector>

namespace quorvel {

class Station;

// Stop the stream of that direction, wait 500 ms, initialise the library,
// open the stream on the chosen devices and start it. On failure: terminate
// the library once, show "Portaudio input error" / "Portaudio output error"
// with the library's error text, and ask the window to quit with code 1.
// Returns false on failure.
bool open_input_stream(Station& station);
bool open_output_stream(Station& station);
// The receive arrangement: InputStream running, OutputStream stopped. False
// when a stream could not be opened (the message and the quit request went
// to the window).
bool restart_audio(Station& station);
// At shutdown: stop and close the InputStream and end the audio library.
void shutdown_audio(Station& station);

// The "SELECT SOUNDCARD" dialog, without its window. The dialog lists every
// device of the library in both boxes, in device order (a list position is a
// device number), and preselects the chosen devices.
struct SoundcardDialogState {
  std::vector<std::string> devices;  // names, by device number; empty without devices
  int inputSelection = -1;           // the position to select in the input box
  int outputSelection = -1;          // and in the output box
};
// The device names by number (empty when the station has no sound device).
std::vector<std::string> soundcard_list(Station& station);
SoundcardDialogState open_soundcard_dialog(Station& station);
// "OK": the positions selected in the two boxes (-1: no selection) become
// inputDevice and outputDevice, the streams are reopened on them in the
// receive arrangement, and the keyboard focus goes to the TransmitPane.
// "Cancel" and the close box change nothing and need no call.
bool soundcard_dialog_ok(Station& station, int inputPosition, int outputPosition);

}  // namespace quorvel
