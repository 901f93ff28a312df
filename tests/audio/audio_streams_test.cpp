#include "station/audio_streams.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "audio/simulated_audio.h"
#include "station/headless_ui.h"
#include "station/station.h"

namespace quorvel {
namespace {

using Op = SimulatedAudioDevice::Op;

struct AudioStreams : testing::Test {
  SimulatedAudioDevice device{{"system", "usb", "hdmi"}};
  VirtualClock clock;
  Station station{StationPorts{&device, nullptr, &clock}};
  HeadlessUi window;

  AudioStreams() {
    station.setup.inputDevice = 1;
    station.setup.outputDevice = 2;
  }
  void deliver() { station.ui().deliver(window); }
};

TEST_F(AudioStreams, RestartLeavesTheReceiveArrangement) {
  restart_audio(station);
  // Before the first opening there is no stream to stop: that call fails and
  // is ignored.
  const std::vector<std::string> expected = {
      "stop Input -> -3", "initialize",      "open Input 1 2", "start Input", "stop Input", "stop Output -> -3",
      "initialize",       "open Output 1 2", "start Output",   "stop Output", "start Input"};
  EXPECT_EQ(device.calls(), expected);
  EXPECT_TRUE(device.is_running(Stream::Input));
  EXPECT_FALSE(device.is_running(Stream::Output));
  EXPECT_EQ(clock.slept_ms(), 1000);  // 500 ms before each opening
  // The callbacks reach the station: the input stream runs the receiver.
  float silence[128] = {};
  EXPECT_TRUE(device.run_input(silence, 64));
  EXPECT_FALSE(device.run_output(silence, 64));
  deliver();
  EXPECT_TRUE(window.messageBoxes.empty());
  EXPECT_FALSE(window.quitCode.has_value());

  // A second restart (the sound-card dialog's OK) stops the running streams
  // first and ends in the same arrangement.
  device.clear_calls();
  restart_audio(station);
  EXPECT_EQ(device.calls().front(), "stop Input");
  EXPECT_TRUE(device.is_running(Stream::Input));
  EXPECT_FALSE(device.is_running(Stream::Output));
}

// The OutputStream also runs while the receive arrangement comes up, and its
// callback may still be called after a transmission ended, before the stop
// takes effect: whatever the output thread asks for then must be silence,
// and text waiting in the queue must stay there (a VOX keys on any tone).
TEST_F(AudioStreams, TheOutputSoundsOnlyWhileTransmitting) {
  station.transmit_type("hello");
  std::vector<float> buffer(128);
  float loudest = 0.0f;
  // 100 buffers cross three symbol boundaries at 6 baud.
  auto play = [&] {
    for (int b = 0; b < 100; ++b) {
      station.output_callback(buffer.data(), 64);
      for (float v : buffer) loudest = std::max(loudest, std::fabs(v));
    }
  };
  device.observer = [&](const std::string& call) {
    if (call.rfind("start Output", 0) == 0 || call.rfind("stop Output", 0) == 0) play();
  };
  struct Step {
    const char* what;
    int command;  // 0: restart_audio
    bool sounds;
  };
  const Step steps[] = {
      {"start-up", 0, false},       {"pause", kCmdPause, false},   {"receive", kCmdRx, false},
      {"transmit", kCmdTx, true},   {"end of it", kCmdRx, false},  {"device dialog OK", 0, false},
  };
  station.receiver.SignalLevel = 1000;  // a quiet channel
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    loudest = 0.0f;
    if (step.command)
      station.command(step.command);
    else
      restart_audio(station);
    if (step.sounds)
      EXPECT_GT(loudest, 0.99f);
    else
      EXPECT_EQ(loudest, 0.0f);
    if (step.command == 0 && std::string(step.what) == "start-up") {
      // Nothing was taken and no end of text was signalled.
      EXPECT_EQ(station.transmit_text(), "hello");
      EXPECT_EQ(station.tone.symbolClock, 0);
      EXPECT_EQ(station.ui().take_click(), std::nullopt);
    }
  }
}

TEST_F(AudioStreams, AFailedOpeningReportsOnceAndEndsTheProgram) {
  struct Case {
    Op op;
    Stream stream;
    const char* caption;
  };
  const Case cases[] = {
      {Op::Initialize, Stream::Input, "Portaudio input error"}, {Op::Open, Stream::Input, "Portaudio input error"},
      {Op::Start, Stream::Input, "Portaudio input error"},      {Op::Open, Stream::Output, "Portaudio output error"},
      {Op::Start, Stream::Output, "Portaudio output error"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << static_cast<int>(c.op) << " " << c.caption);
    SimulatedAudioDevice dev{{"system"}};
    if (c.op == Op::Initialize)
      dev.set_failure(c.op, -9997);
    else
      dev.set_failure(c.op, -9997, c.stream);
    VirtualClock clk;
    Station st{StationPorts{&dev, nullptr, &clk}};
    HeadlessUi ui;
    restart_audio(st);
    st.ui().deliver(ui);
    ASSERT_EQ(ui.messageBoxes.size(), 1u);
    EXPECT_EQ(ui.messageBoxes[0].first, c.caption);
    EXPECT_EQ(ui.messageBoxes[0].second, "Simulated audio error -9997");
    EXPECT_EQ(ui.quitCode, 1);
    const auto calls = dev.calls();
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls.back().rfind("terminate", 0), 0u);  // one termination, nothing after it
    EXPECT_NE(calls[calls.size() - 2].find("-> -9997"), std::string::npos);
    int terminations = 0;
    for (const auto& call : calls) terminations += call.rfind("terminate", 0) == 0;
    EXPECT_EQ(terminations, 1);
    EXPECT_FALSE(dev.is_running(Stream::Output));
  }
}

TEST_F(AudioStreams, ShutdownStopsAndClosesTheInputStreamAndEndsTheLibrary) {
  restart_audio(station);
  device.clear_calls();
  shutdown_audio(station);
  EXPECT_EQ(device.calls(), (std::vector<std::string>{"stop Input", "close Input", "terminate"}));
  EXPECT_FALSE(device.is_open(Stream::Input));
}

TEST_F(AudioStreams, WithoutASoundDeviceNothingIsOpened) {
  Station quiet{StationPorts{nullptr, nullptr, &clock}};
  EXPECT_TRUE(open_input_stream(quiet));
  EXPECT_TRUE(open_output_stream(quiet));
  restart_audio(quiet);
  shutdown_audio(quiet);
  EXPECT_TRUE(open_soundcard_dialog(quiet).inputs.empty());
  EXPECT_EQ(clock.slept_ms(), 0);
}

TEST_F(AudioStreams, SoundcardDialogListsEachDirectionByNameAndPreselectsTheChosenOnes) {
  DeviceInfo codec{"USB Audio CODEC", "PulseAudio", "alsa_output.usb", true, true};
  codec.defaultOutput = true;
  device.set_devices({{"Desktop default", "PulseAudio", "default", true, true, true},
                      {"Monitor of Radio", "PulseAudio", "radio.monitor", true, false},
                      codec,
                      {"HDMI", "ALSA", "ALSA:hdmi", false, true}});
  station.setup.inputDevice = 1;
  station.setup.outputDevice = 3;
  const auto state = open_soundcard_dialog(station);
  std::vector<std::string> inputs, outputs;
  for (const auto& e : state.inputs) inputs.push_back(e.label);
  for (const auto& e : state.outputs) outputs.push_back(e.label);
  EXPECT_EQ(inputs, (std::vector<std::string>{"Desktop default (PulseAudio; input and output)",
                                              "Monitor of Radio (PulseAudio; input)",
                                              "USB Audio CODEC (PulseAudio; input and output; desktop default output)"}));
  EXPECT_EQ(outputs, (std::vector<std::string>{"Desktop default (PulseAudio; input and output)",
                                               "USB Audio CODEC (PulseAudio; input and output; desktop default output)",
                                               "HDMI (ALSA; output)"}));
  EXPECT_EQ(state.inputSelection, 1);
  EXPECT_EQ(state.outputSelection, 2);
  // The list is read with the library initialised and ended again, and no
  // stream is touched: it is there also after a failed opening ended it.
  EXPECT_EQ(device.calls(), (std::vector<std::string>{"initialize", "terminate"}));
  station.setup.inputDevice = 7;  // the device went away: nothing preselected
  EXPECT_EQ(open_soundcard_dialog(station).inputSelection, -1);
}

// The choice by name: a device that got another number (another device came
// first) is found again; one that is gone is not replaced by whatever now
// has its number, and the failure names it.
TEST_F(AudioStreams, ChosenDevicesAreFoundByNameAfterARenumbering) {
  const DeviceInfo usb{"USB Audio CODEC", "PulseAudio", "alsa_card.usb", true, true};
  const DeviceInfo hdmi{"HDMI", "PulseAudio", "alsa_card.hdmi", true, true};
  const DeviceInfo other{"Bluetooth headset", "PulseAudio", "bluez_card", true, true};
  device.set_devices({hdmi, usb});
  SoundcardDialogState shown = open_soundcard_dialog(station);
  ASSERT_TRUE(soundcard_dialog_ok(station, shown, 1, 1));
  EXPECT_EQ(station.setup.inputDevice, 1);
  EXPECT_EQ(station.soundDevices.input.id, "alsa_card.usb");

  device.set_devices({other, hdmi, usb});  // the codec is now number 2
  device.clear_calls();
  ASSERT_TRUE(restart_audio(station));
  const auto calls = device.calls();
  EXPECT_NE(std::find(calls.begin(), calls.end(), "open Input 2 2"), calls.end());
  EXPECT_EQ(station.setup.inputDevice, 2);  // the SetupFile keeps the number of the day
  EXPECT_EQ(station.setup.outputDevice, 2);

  device.set_devices({other, hdmi});  // unplugged
  device.clear_calls();
  EXPECT_FALSE(restart_audio(station));
  deliver();
  ASSERT_EQ(window.messageBoxes.size(), 1u);
  EXPECT_NE(window.messageBoxes[0].second.find("\"USB Audio CODEC\" (PulseAudio) is not there"), std::string::npos);
  for (const auto& call : device.calls()) EXPECT_EQ(call.rfind("open", 0), std::string::npos) << call;
}

TEST_F(AudioStreams, TheDevicesInUseAreRememberedBesideTheSetupFile) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("quorvel_sound_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  {
    Station st{StationPorts{&device, nullptr, &clock, dir}};
    st.rememberSoundDevices = true;
    st.setup.inputDevice = 1;
    st.setup.outputDevice = 2;
    ASSERT_TRUE(restart_audio(st));
  }
  const auto remembered = load_soundcard_choice(dir);
  ASSERT_TRUE(remembered.has_value());
  EXPECT_EQ(remembered->input.name, "usb");
  EXPECT_EQ(remembered->output.name, "hdmi");
  // A station that does not remember (a command-line tool) writes nothing.
  std::filesystem::remove(dir / kSoundcardFileName);
  {
    Station st{StationPorts{&device, nullptr, &clock, dir}};
    ASSERT_TRUE(restart_audio(st));
  }
  EXPECT_FALSE(std::filesystem::exists(dir / kSoundcardFileName));
  std::filesystem::remove_all(dir);
}

TEST_F(AudioStreams, SoundcardOkStoresTheChoiceAndReopensOnIt) {
  const SoundcardDialogState shown = open_soundcard_dialog(station);
  soundcard_dialog_ok(station, shown, 2, 0);
  EXPECT_EQ(station.setup.inputDevice, 2);
  EXPECT_EQ(station.setup.outputDevice, 0);
  EXPECT_EQ(station.soundDevices.input.name, "hdmi");
  const auto calls = device.calls();
  EXPECT_NE(std::find(calls.begin(), calls.end(), "open Input 2 0"), calls.end());
  EXPECT_TRUE(device.is_running(Stream::Input));
  EXPECT_FALSE(device.is_running(Stream::Output));
  deliver();
  EXPECT_EQ(window.count(UiRequest::FocusTransmitPane), 1);
}

TEST_F(AudioStreams, SoundcardOkWithNoDevicesStoresNoSelectionAndFailsOnInput) {
  SimulatedAudioDevice none{{}};
  Station st{StationPorts{&none, nullptr, &clock}};
  const auto state = open_soundcard_dialog(st);
  EXPECT_TRUE(state.inputs.empty());
  soundcard_dialog_ok(st, state, state.inputSelection, state.outputSelection);
  EXPECT_EQ(st.setup.inputDevice, -1);
  EXPECT_EQ(st.setup.outputDevice, -1);
  st.ui().deliver(window);
  ASSERT_EQ(window.messageBoxes.size(), 1u);
  EXPECT_EQ(window.messageBoxes[0].first, "Portaudio input error");
  EXPECT_EQ(window.messageBoxes[0].second, "Invalid device");
  EXPECT_EQ(window.quitCode, 1);
}

}  // namespace
}  // namespace quorvel
