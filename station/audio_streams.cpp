#include "station/audio_streams.h"

#include "station/station.h"

namespace quorvel {

namespace {

bool open_stream(Station& station, Stream stream) {
  AudioDevice* audio = station.ports().audio;
  if (!audio) return true;     // a station without a sound device has no streams
  audio->stop_stream(stream);  // the previous opening's stream; fails harmlessly before the first
  station.clock().sleep_ms(500);
  int inputDevice, outputDevice;
  {
    std::lock_guard lock(station.mutex);
    inputDevice = station.setup.inputDevice;
    outputDevice = station.setup.outputDevice;
  }
  int err = audio->initialize();
  if (err == 0) err = audio->open_stream(stream, inputDevice, outputDevice, &station);
  if (err == 0) err = audio->start_stream(stream);
  if (err == 0) return true;
  const std::string text = audio->error_text(err);
  audio->terminate();
  station.ui().message_box(stream == Stream::Input ? "Portaudio input error" : "Portaudio output error", text,
                           MessageIcon::Warning);
  station.ui().quit(1);
  return false;
}

}  // namespace

bool open_input_stream(Station& station) { return open_stream(station, Stream::Input); }
bool open_output_stream(Station& station) { return open_stream(station, Stream::Output); }

bool restart_audio(Station& station) {
  AudioDevice* audio = station.ports().audio;
  // After a failed opening the program is on its way out: one message is enough.
  if (!open_input_stream(station)) return false;
  if (audio) audio->stop_stream(Stream::Input);
  if (!open_output_stream(station)) return false;
  if (audio) {
    audio->stop_stream(Stream::Output);
    audio->start_stream(Stream::Input);
  }
  return true;
}

void shutdown_audio(Station& station) {
  AudioDevice* audio = station.ports().audio;
  if (!audio) return;
  audio->stop_stream(Stream::Input);
  audio->close_stream(Stream::Input);
  audio->terminate();
}

std::vector<std::string> soundcard_list(Station& station) {
  std::vector<std::string> names;
  AudioDevice* audio = station.ports().audio;
  if (!audio) return names;
  const int n = audio->device_count();
  for (int i = 0; i < n; ++i) names.push_back(audio->device_name(i));
  return names;
}

SoundcardDialogState open_soundcard_dialog(Station& station) {
  SoundcardDialogState state;
  state.devices = soundcard_list(station);
  const int n = static_cast<int>(state.devices.size());
  auto position = [n](int device) { return device >= 0 && device < n ? device : -1; };
  std::lock_guard lock(station.mutex);
  state.inputSelection = position(station.setup.inputDevice);
  state.outputSelection = position(station.setup.outputDevice);
  return state;
}

bool soundcard_dialog_ok(Station& station, int inputPosition, int outputPosition) {
  {
    std::lock_guard lock(station.mutex);
    station.setup.inputDevice = inputPosition < 0 ? -1 : inputPosition;
    station.setup.outputDevice = outputPosition < 0 ? -1 : outputPosition;
  }
  const bool ok = restart_audio(station);
  station.ui().focus_transmit_pane();
  return ok;
}

}  // namespace quorvel
