// The desktop's sound servers, natively: a PulseAudio daemon and PipeWire
// (through pipewire-pulse), each with a null sink as the radio. ./test.sh
// starts private servers (scripts/pulse_test_servers.sh) and names them in
// QUORVEL_PULSE_SERVER and QUORVEL_PIPEWIRE_SERVER; a server that is not
// there skips its tests. Each test makes its own radio and removes it.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "audio/sound_systems.h"
#include "station/audio_streams.h"
#include "station/driver.h"
#include "station/headless_ui.h"
#include "station/station.h"
#include "tests/support/desktop_sound.h"
#include "tests/support/tool_run.h"

namespace quorvel {
namespace {

using namespace testing_sound;

// Declared after the station: however a test ends, no stream calls back
// into a station that is gone.
struct StopStreams {
  AudioDevice& device;
  ~StopStreams() {
    device.stop_stream(Stream::Input);
    device.stop_stream(Stream::Output);
  }
};

class DesktopSound : public testing::TestWithParam<Server> {
 protected:
  void SetUp() override {
    if (const std::string skip = use_server(GetParam()); !skip.empty()) GTEST_SKIP() << skip;
    tag_ = std::to_string(getpid()) + "_" + std::to_string(counter()++);
    dir_ = fs::temp_directory_path() / ("quorvel_pulse_" + tag_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    std::error_code ec;
    if (!dir_.empty()) fs::remove_all(dir_, ec);
  }
  static int& counter() {
    static int n = 0;
    return n;
  }
  std::string tag_;
  fs::path dir_;
};

// Two jvkmodem processes: one sends 200 characters at 6 baud into the
// radio's sink, the other receives them from its monitor; all exact. The
// receiver's processor time while it only listens is measured on the way.
TEST_P(DesktopSound, TwoHundredCharactersTravelBetweenTwoProcesses) {
  NullSink radio("radio_" + tag_, "Radio_" + tag_);
  ASSERT_TRUE(radio.ok());
  std::string text;
  while (text.size() < 200) text += "the quick brown fox jumps over the lazy dog 0123456789 ";
  text.resize(200);
  Process rx({JVKMODEM_PATH, "receive", "--device", radio.monitor(), "--stats"}, dir_ / "rx.txt", dir_ / "rx.err");
  ASSERT_TRUE(wait_until([&] { return recording_from(radio.monitor()); }, 20s)) << read_file(dir_ / "rx.err");
  // Idle: the receiver listens to silence.
  const double before = rx.cpu_seconds();
  const auto idleStart = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(5s);
  const double idleShare = (rx.cpu_seconds() - before) /
                           std::chrono::duration<double>(std::chrono::steady_clock::now() - idleStart).count();
  RecordProperty("idle_receive_cpu_percent", std::to_string(100 * idleShare));
  std::fprintf(stderr, "%s: idle receive used %.1f %% of a core\n", GetParam().kind, 100 * idleShare);
  // The fault this guards against spun at 5 to 75 % of a core; the figure
  // itself goes to the documentation (a loaded machine lends it noise).
  EXPECT_LT(idleShare, 0.15);

  Process tx({JVKMODEM_PATH, "transmit", "--device", radio.name(), "--stats", text}, dir_ / "tx.txt", dir_ / "tx.err");
  EXPECT_EQ(tx.wait(300s), 0) << read_file(dir_ / "tx.err");
  wait_until([&] { return read_file(dir_ / "rx.txt").find(text) != std::string::npos; }, 30s);
  kill(rx.pid, SIGTERM);
  EXPECT_EQ(rx.wait(30s), 0) << read_file(dir_ / "rx.err");
  const std::string received = read_file(dir_ / "rx.txt");
  EXPECT_NE(received.find(text), std::string::npos) << "received: \"" << received << "\"";
  const std::string txErr = read_file(dir_ / "tx.err");
  EXPECT_NE(txErr.find(std::string("output: ") + GetParam().kind + " (native) on " + radio.name()), std::string::npos)
      << txErr;
  std::fprintf(stderr, "%s", txErr.c_str());
  std::fprintf(stderr, "%s", read_file(dir_ / "rx.err").c_str());
}

// Nothing but a transmission reaches the radio: a station that starts on it,
// receives, pauses, receives again and ends puts only zeros into its sink;
// its transmission (recorded the same way) is heard.
TEST_P(DesktopSound, OnlyATransmissionReachesTheRadio) {
  NullSink radio("radio_" + tag_, "Radio_" + tag_);
  ASSERT_TRUE(radio.ok());
  std::unique_ptr<SoundSystems> sound = make_desktop_sound("quorvel-test", true);
  ASSERT_EQ(sound->initialize(), 0);
  std::string error;
  const int device = find_named(*sound, radio.name(), error);
  ASSERT_GE(device, 0) << error;
  HeadlessUi window;
  StationDriver station{StationPorts{sound.get()}, window};
  StopStreams stopStreams{*sound};

  Recorder quiet(radio, dir_ / "quiet.raw");
  ASSERT_TRUE(quiet.ready());
  ASSERT_TRUE(station.use_sound_devices(0, device)) << window.messageBoxes.front().second;
  EXPECT_EQ(sound->stream_stats(Stream::Output).device, radio.name());
  std::this_thread::sleep_for(2s);
  station.command(kCmdPause);
  std::this_thread::sleep_for(500ms);
  station.command(kCmdRx);
  std::this_thread::sleep_for(1s);
  const std::vector<float> startUp = quiet.stop();
  EXPECT_GT(startUp.size(), 12000u * 2) << "the recorder heard nothing";
  EXPECT_LT(loudest(startUp), 1e-3f) << "a sound reached the radio outside a transmission";

  Recorder sending(radio, dir_ / "sending.raw");
  ASSERT_TRUE(sending.ready());
  station.set_signal_level(480);  // a quiet channel
  station.transmit_type("ee");
  station.command(kCmdTx);
  ASSERT_EQ(station.status().link, LinkState::Transmitting);
  EXPECT_TRUE(wait_until(
      [&] {
        station.pump();
        return station.status().link == LinkState::Receiving;
      },
      60s));
  EXPECT_GT(loudest(sending.stop()), 0.5f) << "the transmission did not reach the radio";

  Recorder ending(radio, dir_ / "ending.raw");
  ASSERT_TRUE(ending.ready());
  std::this_thread::sleep_for(1s);
  station.stop_audio();
  sound->stop_stream(Stream::Output);
  std::this_thread::sleep_for(500ms);
  EXPECT_LT(loudest(ending.stop()), 1e-3f) << "a sound reached the radio after the transmission";
  sound->terminate();
}

// The devices chosen by name are found again when the server lists them in
// another order (the radio's codec unplugged and plugged in again, after
// another device came).
TEST_P(DesktopSound, ADeviceChosenByNameSurvivesARenumbering) {
  auto radio = std::make_unique<NullSink>("radio_" + tag_, "Radio_" + tag_);
  ASSERT_TRUE(radio->ok());
  std::unique_ptr<SoundSystems> sound = make_desktop_sound("quorvel-test", true);
  HeadlessUi window;
  StationDriver driver{StationPorts{sound.get()}, window};
  StopStreams stopStreams{*sound};
  const SoundcardChoice choice = driver.soundcard_dialog_open();
  const auto position = [](const std::vector<std::string>& box, const std::string& start) {
    for (std::size_t i = 0; i < box.size(); ++i)
      if (box[i].rfind(start, 0) == 0) return static_cast<int>(i);
    return -1;
  };
  const int in = position(choice.inputs, "Monitor of Radio_" + tag_ + " ("), out = position(choice.outputs, "Radio_" + tag_ + " (");
  ASSERT_GE(in, 0);
  ASSERT_GE(out, 0);
  ASSERT_TRUE(driver.soundcard_dialog_ok(in, out)) << window.messageBoxes.front().second;
  Station& station = driver.station_internals();
  const int numberBefore = station.setup.outputDevice;
  driver.stop_audio();
  sound->stop_stream(Stream::Output);

  NullSink other("another_" + tag_, "Another_" + tag_);
  ASSERT_TRUE(other.ok());
  radio.reset();
  radio = std::make_unique<NullSink>("radio_" + tag_, "Radio_" + tag_);
  ASSERT_TRUE(radio->ok());

  ASSERT_TRUE(restart_audio(station)) << window.messageBoxes.front().second;
  EXPECT_NE(station.setup.outputDevice, numberBefore) << "the radio kept its number: nothing was renumbered";
  EXPECT_EQ(sound->stream_stats(Stream::Input).device, radio->monitor());
  EXPECT_EQ(sound->stream_stats(Stream::Output).device, radio->name());
  driver.stop_audio();
  sound->stop_stream(Stream::Output);
}

INSTANTIATE_TEST_SUITE_P(Servers, DesktopSound,
                         testing::Values(Server{"QUORVEL_PULSE_SERVER", "PulseAudio"},
                                         Server{"QUORVEL_PIPEWIRE_SERVER", "PipeWire"}),
                         [](const testing::TestParamInfo<Server>& info) { return std::string(info.param.kind); });

}  // namespace
}  // namespace quorvel
