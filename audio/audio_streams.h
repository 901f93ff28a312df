// The station's two audio streams on its AudioDevice: opening (with the
// failure message and the end of the program), the receive arrangement, and
// shutdown.
#pragma once

namespace quorvel {

class Station;

// Stop the stream of that direction, wait 500 ms, initialise the library,
// open the stream on the chosen devices and start it. On failure: terminate
// the library once, show "Portaudio input error" / "Portaudio output error"
// with the library's error text, and ask the window to quit with code 1.
// Returns false on failure.
bool open_input_stream(Station& station);
bool open_output_stream(Station& station);
// The receive arrangement: InputStream running, OutputStream stopped.
void restart_audio(Station& station);
// At shutdown: stop and close the InputStream and end the audio library.
void shutdown_audio(Station& station);

}  // namespace quorvel
