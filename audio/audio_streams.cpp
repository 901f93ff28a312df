#include "audio/audio_streams.h"

#include "station/station.h"

namespace quorvel {

// Placeholder until the audio layer lands: a station without a device has no
// streams to open.
bool open_input_stream(Station& station) { return station.ports().audio == nullptr; }
bool open_output_stream(Station& station) { return station.ports().audio == nullptr; }
void restart_audio(Station& station) { (void)station; }
void shutdown_audio(Station& station) { (void)station; }

}  // namespace quorvel
