/*
 * Opens, restarts and ends the station's audio streams on its AudioDevice, and builds and applies
 * the sound-card dialog. Each opening stops the old stream, initialises the library again, turns
 * remembered device references into today's numbers under station.mutex, then opens and starts.
 * Any failure terminates the library, shows a message and asks the window to quit. restart_audio
 * opens input then output and leaves only the input running before saving the choice. The dialog
 * state keeps list positions, which soundcard_dialog_ok turns back into device numbers.
 */
#include "station/audio_streams.h"

#include "station/station.h"

namespace quorvel {

namespace {

// With the library initialised: the remembered devices' numbers in today's
// list. Returns the remembered device of `stream`'s direction when it is
// not there (nothing changed for it), else an empty reference.
DeviceRef find_remembered_devices(Station& station, AudioDevice& audio, Stream stream) {
  // The references are copied under the lock, so the lookups that query the library run without
  // holding station.mutex.
  RememberedDevices remembered;
  {
    std::lock_guard lock(station.mutex);
    remembered = station.soundDevices;
  }
  // -2 marks a direction with nothing remembered, and find_remembered gives -1 for a remembered
  // device that is absent, so only -1 yields the missing reference below.
  const int input = remembered.input.empty() ? -2 : find_remembered(audio, remembered.input, Stream::Input);
  const int output = remembered.output.empty() ? -2 : find_remembered(audio, remembered.output, Stream::Output);
  {
    std::lock_guard lock(station.mutex);
    // Only a device that was found replaces the stored number; for -1 or -2 the previous number
    // stays.
    if (input >= 0) station.setup.inputDevice = input;
    if (output >= 0) station.setup.outputDevice = output;
  }
  if (stream == Stream::Input && input == -1) return remembered.input;
  if (stream == Stream::Output && output == -1) return remembered.output;
  return {};
}

bool open_stream(Station& station, Stream stream) {
  AudioDevice* audio = station.ports().audio;
  if (!audio) return true;     // a station without a sound device has no streams
  audio->stop_stream(stream);  // the previous opening's stream; fails harmlessly before the first
  station.clock().sleep_ms(500);
  int err = audio->initialize();
  std::string text;
  if (err == 0) {
    const DeviceRef missing = find_remembered_devices(station, *audio, stream);
    // An absent remembered device becomes error -1 with its own text, so the stream is not opened
    // on whatever device now holds the old number.
    if (!missing.empty()) {
      text = "The sound device \"" + missing.name + "\"" + (missing.api.empty() ? "" : " (" + missing.api + ")") +
             " is not there. Is it plugged in? Choose another one in SELECT SOUNDCARD.";
      err = -1;
    }
  }
  if (err == 0) {
    int inputDevice, outputDevice;
    {
      std::lock_guard lock(station.mutex);
      inputDevice = station.setup.inputDevice;
      outputDevice = station.setup.outputDevice;
    }
    err = audio->open_stream(stream, inputDevice, outputDevice, &station);
  }
  if (err == 0) err = audio->start_stream(stream);
  if (err == 0) return true;
  if (text.empty()) text = audio->error_text(err);
  audio->terminate();
  station.ui().message_box(stream == Stream::Input ? "Portaudio input error" : "Portaudio output error", text,
                           MessageIcon::Warning);
  station.ui().quit(1);
  return false;
}

// The devices in use, by name, into the side file when they changed.
void remember_devices(Station& station, AudioDevice& audio) {
  RememberedDevices now;
  RememberedDevices before;
  {
    std::lock_guard lock(station.mutex);
    // Returning here, still under the lock, leaves the side file untouched when remembering is
    // off.
    if (!station.rememberSoundDevices) return;
    before = station.soundDevices;
    now.input = device_ref(audio.device_info(station.setup.inputDevice));
    now.output = device_ref(audio.device_info(station.setup.outputDevice));
    // The new references are stored in the station first, and the file is written only when one of
    // them differs from before.
    station.soundDevices = now;
  }
  if (!(now.input == before.input && now.output == before.output))
    save_soundcard_choice(station.ports().folder, now);
}

}  // namespace

bool open_input_stream(Station& station) { return open_stream(station, Stream::Input); }
bool open_output_stream(Station& station) { return open_stream(station, Stream::Output); }

bool restart_audio(Station& station) {
  AudioDevice* audio = station.ports().audio;
  // After a failed opening the program is on its way out: one message is enough.
  if (!open_input_stream(station)) return false;
  // open_stream leaves each stream started; stopping each after its opening and then starting only
  // the input gives the receive arrangement.
  if (audio) audio->stop_stream(Stream::Input);
  if (!open_output_stream(station)) return false;
  if (audio) {
    audio->stop_stream(Stream::Output);
    audio->start_stream(Stream::Input);
    remember_devices(station, *audio);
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

namespace {

// The whole list, read with the library initialised.
std::vector<DeviceInfo> read_devices(AudioDevice& audio) {
  std::vector<DeviceInfo> list;
  // The list is read even when initialisation fails, and the library is terminated only when this
  // call initialised it.
  const bool initialised = audio.initialize() == 0;
  const int n = audio.device_count();
  for (int i = 0; i < n; ++i) list.push_back(audio.device_info(i));
  if (initialised) audio.terminate();
  return list;
}

}  // namespace

SoundcardDialogState open_soundcard_dialog(Station& station) {
  SoundcardDialogState state;
  AudioDevice* audio = station.ports().audio;
  if (!audio) return state;
  const std::vector<DeviceInfo> list = read_devices(*audio);
  int inputDevice, outputDevice;
  RememberedDevices remembered;
  {
    std::lock_guard lock(station.mutex);
    inputDevice = station.setup.inputDevice;
    outputDevice = station.setup.outputDevice;
    remembered = station.soundDevices;
  }
  for (int i = 0; i < static_cast<int>(list.size()); ++i) {
    const DeviceInfo& d = list[static_cast<std::size_t>(i)];
    const SoundcardEntry entry{device_label(d), i, device_ref(d)};
    // The chosen device: the one remembered by name, else by number.
    const auto chosen = [&](const DeviceRef& ref, int number) { return ref.empty() ? i == number : entry.ref == ref; };
    if (d.input) {
      // The selection is the position within the box, not the device number; a device that offers
      // both directions appears in both boxes.
      if (chosen(remembered.input, inputDevice)) state.inputSelection = static_cast<int>(state.inputs.size());
      state.inputs.push_back(entry);
    }
    if (d.output) {
      if (chosen(remembered.output, outputDevice)) state.outputSelection = static_cast<int>(state.outputs.size());
      state.outputs.push_back(entry);
    }
  }
  return state;
}

bool soundcard_dialog_ok(Station& station, const SoundcardDialogState& shown, int inputPosition, int outputPosition) {
  const auto pick = [](const std::vector<SoundcardEntry>& box, int position) {
    // A position of -1 or outside the box gives an empty entry, with number -1 and an empty
    // reference.
    return position >= 0 && position < static_cast<int>(box.size()) ? box[static_cast<std::size_t>(position)]
                                                                    : SoundcardEntry{};
  };
  const SoundcardEntry input = pick(shown.inputs, inputPosition);
  const SoundcardEntry output = pick(shown.outputs, outputPosition);
  {
    std::lock_guard lock(station.mutex);
    station.setup.inputDevice = input.number;
    station.setup.outputDevice = output.number;
    station.soundDevices = {input.ref, output.ref};
  }
  // The empty references from such an entry mean no lookup by name overrides these numbers when
  // the streams reopen.
  const bool ok = restart_audio(station);
  station.ui().focus_transmit_pane();
  return ok;
}

}  // namespace quorvel
