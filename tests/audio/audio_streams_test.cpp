#include "audio/audio_streams.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "station/headless_ui.h"
#include "station/station.h"

namespace quorvel {
namespace {

// A sound device that records every call and fails where it is told to.
class RecordingDevice final : public AudioDevice {
 public:
  std::vector<std::string> calls;
  std::vector<std::string> names;
  AudioCallbacks* lastCallbacks = nullptr;
  // "init", "open Input", "start Output" ...: fail that call with this code.
  std::string failCall;
  int failCode = -9996;

  int initialize() override { return record("init"); }
  int terminate() override { return record("terminate"); }
  int open_stream(Stream s, int in, int out, AudioCallbacks* cb) override {
    lastCallbacks = cb;
    const int count = static_cast<int>(names.size());
    const int err = record("open " + name(s), " " + std::to_string(in) + " " + std::to_string(out));
    if (err) return err;
    const int primary = s == Stream::Input ? in : out;
    return primary >= 0 && primary < count ? 0 : -9996;  // no such device
  }
  int start_stream(Stream s) override { return record("start " + name(s)); }
  int stop_stream(Stream s) override { return record("stop " + name(s)); }
  int close_stream(Stream s) override { return record("close " + name(s)); }
  int device_count() override { return static_cast<int>(names.size()); }
  std::string device_name(int i) override { return names.at(static_cast<std::size_t>(i)); }
  std::string error_text(int code) override { return "error " + std::to_string(code); }

 private:
  static std::string name(Stream s) { return s == Stream::Input ? "Input" : "Output"; }
  int record(const std::string& call, const std::string& args = "") {
    calls.push_back(call + args);
    return call == failCall ? failCode : 0;
  }
};

struct AudioStreams : testing::Test {
  RecordingDevice device;
  VirtualClock clock;
  Station station{StationPorts{&device, nullptr, &clock}};
  HeadlessUi window;

  AudioStreams() {
    device.names = {"system", "usb", "hdmi"};
    station.setup.inputDevice = 1;
    station.setup.outputDevice = 2;
  }
  void deliver() { station.deliver_ui(window); }
};

TEST_F(AudioStreams, RestartLeavesTheReceiveArrangement) {
  restart_audio(station);
  const std::vector<std::string> expected = {
      "stop Input",  "init", "open Input 1 2",  "start Input",  "stop Input",
      "stop Output", "init", "open Output 1 2", "start Output", "stop Output", "start Input"};
  EXPECT_EQ(device.calls, expected);
  EXPECT_EQ(device.lastCallbacks, &station);
  EXPECT_EQ(clock.slept_ms(), 1000);  // 500 ms before each opening
  deliver();
  EXPECT_TRUE(window.messageBoxes.empty());
  EXPECT_FALSE(window.quitCode.has_value());
}

TEST_F(AudioStreams, AFailedOpeningReportsOnceAndEndsTheProgram) {
  struct Case {
    std::string failCall;
    const char* caption;
  };
  const Case cases[] = {
      {"init", "Portaudio input error"},
      {"open Input", "Portaudio input error"},
      {"start Input", "Portaudio input error"},
      {"open Output", "Portaudio output error"},
      {"start Output", "Portaudio output error"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.failCall);
    RecordingDevice dev;
    dev.names = {"system", "usb", "hdmi"};
    dev.failCall = c.failCall;
    dev.failCode = -9997;
    VirtualClock clk;
    Station st{StationPorts{&dev, nullptr, &clk}};
    st.setup.inputDevice = 0;
    st.setup.outputDevice = 0;
    HeadlessUi ui;
    restart_audio(st);
    st.deliver_ui(ui);
    ASSERT_EQ(ui.messageBoxes.size(), 1u);
    EXPECT_EQ(ui.messageBoxes[0].first, c.caption);
    EXPECT_EQ(ui.messageBoxes[0].second, "error -9997");
    EXPECT_EQ(ui.quitCode, 1);
    ASSERT_GE(dev.calls.size(), 2u);
    EXPECT_EQ(dev.calls.back(), "terminate");
    EXPECT_EQ(dev.calls[dev.calls.size() - 2].rfind(c.failCall, 0), 0u);
    int terminations = 0;
    for (const auto& call : dev.calls) terminations += call == "terminate";
    EXPECT_EQ(terminations, 1);
  }
}

TEST_F(AudioStreams, ShutdownStopsAndClosesTheInputStreamAndEndsTheLibrary) {
  shutdown_audio(station);
  EXPECT_EQ(device.calls, (std::vector<std::string>{"stop Input", "close Input", "terminate"}));
}

TEST_F(AudioStreams, WithoutASoundDeviceNothingIsOpened) {
  Station quiet{StationPorts{nullptr, nullptr, &clock}};
  EXPECT_TRUE(open_input_stream(quiet));
  EXPECT_TRUE(open_output_stream(quiet));
  restart_audio(quiet);
  shutdown_audio(quiet);
  EXPECT_TRUE(open_soundcard_dialog(quiet).devices.empty());
  EXPECT_EQ(clock.slept_ms(), 0);
}

TEST_F(AudioStreams, SoundcardDialogListsEveryDeviceAndPreselectsTheChosenOnes) {
  const auto state = open_soundcard_dialog(station);
  EXPECT_EQ(state.devices, (std::vector<std::string>{"system", "usb", "hdmi"}));
  EXPECT_EQ(state.inputSelection, 1);
  EXPECT_EQ(state.outputSelection, 2);
  station.setup.inputDevice = 7;  // the device went away: nothing preselected
  EXPECT_EQ(open_soundcard_dialog(station).inputSelection, -1);
  EXPECT_TRUE(device.calls.empty());  // opening the dialog touches no stream
}

TEST_F(AudioStreams, SoundcardOkStoresTheChoiceAndReopensOnIt) {
  soundcard_dialog_ok(station, 2, 0);
  EXPECT_EQ(station.setup.inputDevice, 2);
  EXPECT_EQ(station.setup.outputDevice, 0);
  ASSERT_GE(device.calls.size(), 3u);
  EXPECT_EQ(device.calls[2], "open Input 2 0");
  EXPECT_EQ(device.calls.back(), "start Input");
  deliver();
  EXPECT_EQ(window.count("focus_transmit_pane"), 1);
}

TEST_F(AudioStreams, SoundcardOkWithNoDevicesStoresNoSelectionAndFailsOnInput) {
  device.names.clear();
  const auto state = open_soundcard_dialog(station);
  EXPECT_TRUE(state.devices.empty());
  soundcard_dialog_ok(station, state.inputSelection, state.outputSelection);
  EXPECT_EQ(station.setup.inputDevice, -1);
  EXPECT_EQ(station.setup.outputDevice, -1);
  deliver();
  ASSERT_EQ(window.messageBoxes.size(), 1u);
  EXPECT_EQ(window.messageBoxes[0].first, "Portaudio input error");
  EXPECT_EQ(window.quitCode, 1);
}

}  // namespace
}  // namespace quorvel
