/*
 * These tests cover start, shutdown and sound-device loss for a StationDriver, reaching into its
 * Station through station_internals to set up and read fields. Each test gets its own temporary
 * folder. driver() builds the driver only on first use, so a test can write a setup file before
 * that, and resetting d restarts the station on the same folder. The simulated sound card and the
 * in-memory serial line record each call, so tests can compare exact call sequences. Time moves
 * only when the virtual clock is advanced and the driver is pumped.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "audio/simulated_audio.h"
#include "callmode/crc8.h"
#include "station/audio_streams.h"
#include "station/driver.h"
#include "station/headless_ui.h"
#include "station/lifecycle.h"
#include "station/station.h"
#include "station/rig_control.h"
#include "rig/serial_line.h"
#include "station/setup_file.h"
#include "tests/support/tool_run.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;

// A station in its own folder with a simulated sound card, an in-memory
// serial line, virtual time and a headless window.
class LifecycleTest : public ::testing::Test {
 protected:
  LifecycleTest() {
    char name[] = "/tmp/quorvel-life-XXXXXX";
    folder = ::mkdtemp(name);
  }
  ~LifecycleTest() override {
    std::error_code ec;
    fs::remove_all(folder, ec);
  }
  StationDriver& driver() {
    // The driver is built on first call, with ports in the order audio, serial line, clock,
    // folder.
    if (!d) d = std::make_unique<StationDriver>(StationPorts{&audio, &line, &clock, folder}, ui);
    return *d;
  }
  Station& station() { return driver().station_internals(); }
  void write_setup(const SetupValues& v) {
    // Binary mode writes the formatted text byte for byte, with no newline translation.
    std::ofstream(setup_file_path(folder), std::ios::binary) << format_setup_text(v);
  }

  fs::path folder;
  SimulatedAudioDevice audio;
  MemorySerialLine line;
  VirtualClock clock;
  HeadlessUi ui;
  // Held by pointer so a test can destroy it and build a new driver on the same folder.
  std::unique_ptr<StationDriver> d;
};

TEST_F(LifecycleTest, FirstStartInAnEmptyFolder) {
  Station& st = station();
  // These values are set before start to show that start replaces them: 100 becomes 425 and 7
  // becomes 3.
  st.receiver.SquelchLevel = 100;
  st.options.hitParadeMinimum = 7;
  driver().start();
  // With no setup file, start writes one containing exactly the default values.
  EXPECT_EQ(read_file(setup_file_path(folder)), format_setup_text(default_setup_values()));
  EXPECT_EQ(ui.title, " QUORVEL beta v0.22  nocall");
  EXPECT_EQ(st.setup.waterfallBrightness, 30);
  EXPECT_EQ(st.setup.profile.callsign, "nocall");
  EXPECT_EQ(st.receiver.SquelchLevel.load(), 425);
  EXPECT_EQ(st.options.hitParadeMinimum.load(), 3);
  // The own check is the check computed from the default callsign "nocall".
  EXPECT_EQ(st.callMode.ownCheck, call_check("nocall"));
  EXPECT_TRUE(driver().timer(Timer::Clock).running);
  EXPECT_EQ(driver().timer(Timer::Clock).periodMs, 970);
  EXPECT_TRUE(driver().timer(Timer::Display).running);
  EXPECT_EQ(driver().timer(Timer::Display).periodMs, 50);
  EXPECT_TRUE(audio.is_running(Stream::Input)) << "the receive arrangement";
  EXPECT_FALSE(audio.is_running(Stream::Output));
  EXPECT_FALSE(line.is_open()) << "the port opens only with the dialog's Apply";
  ASSERT_FALSE(ui.requests.empty());
  EXPECT_EQ(ui.requests.back().kind, Req::FocusTransmit);
}

TEST_F(LifecycleTest, BrightnessIsClampedAndWrittenBackClamped) {
  // Each pair is stored value and used value: 150 becomes 100, -5 becomes 0, and 64 is kept. That
  // makes 0 to 100 the range.
  for (auto [stored, used] : {std::pair{150, 100}, std::pair{-5, 0}, std::pair{64, 64}}) {
    SCOPED_TRACE(stored);
    SetupValues v = default_setup_values();
    v.waterfallBrightness = stored;
    write_setup(v);
    // Destroying the driver lets the new one read the file just written. On the first pass d is
    // empty and the reset does nothing.
    d.reset();
    driver().start();
    EXPECT_EQ(station().setup.waterfallBrightness, used);
    // Shutdown saves the settings, so reading the file back shows the clamped value.
    driver().shutdown();
    SetupValues back;
    ASSERT_TRUE(load_setup(folder, back));
    EXPECT_EQ(back.waterfallBrightness, used);
  }
}

TEST_F(LifecycleTest, ShutdownSavesStopsAndReleasesTheRadio) {
  SetupValues v = default_setup_values();
  v.profile.callsign = "G4ABC";
  v.profile.catTxCommand = "TX;";
  v.profile.catRxCommand = "RX;";
  write_setup(v);
  Station& st = station();
  // The dialog at start: "Use CAT commands from file", then Apply.
  bool applied = false;
  // The callback passed to start runs the PTT dialog. The rigIndex of 6 read back later comes from
  // this Apply.
  driver().start([&] {
    driver().ptt_cat_choose(PttMethod::CatFromFile);
    applied = driver().ptt_cat_apply(2, "COM2", 6);
  });
  ASSERT_TRUE(applied);
  st.receiver.SignalLevel = 1000;
  driver().command(kCmdTx);
  // The operator changed the callsign; line breaks never reach the file.
  {
    // The setup fields are written while holding the station's mutex.
    std::lock_guard lock(st.mutex);
    st.setup.profile.callsign = "G4\nXYZ\r";
    st.setup.comPort = 2;
  }
  // The logs are emptied so the comparisons below see only what shutdown did.
  line.events.clear();
  audio.clear_calls();
  ui.clear_requests();
  driver().shutdown();

  SetupValues back;
  ASSERT_TRUE(load_setup(folder, back));
  EXPECT_EQ(back.profile.callsign, "G4XYZ");
  EXPECT_EQ(back.comPort, 2);
  EXPECT_EQ(back.rigIndex, 6);
  EXPECT_FALSE(driver().timer(Timer::Clock).running);
  const std::vector<std::string> audioWant = {"stop Input -> -5", "close Input", "terminate"};
  EXPECT_EQ(audio.calls(), audioWant);
  // Still transmitting: the radio is released before the port closes.
  const std::vector<std::string> serialWant = {"write 52 58 3B", "dtr 0", "rts 0", "close"};
  EXPECT_EQ(line.log(), serialWant);
  EXPECT_FALSE(line.is_open());
}

// A stream the sound system stops serving is told once, as an error of its
// direction, never taken for a quiet band; an output lost in the middle of
// a transmission ends it and releases the radio at once; choosing the
// device again clears the state, and a later loss is told again.
TEST_F(LifecycleTest, AStoppedSoundDeviceIsToldOnceAndReleasesTheRadio) {
  SetupValues v = default_setup_values();
  v.profile.catTxCommand = "TX;";
  v.profile.catRxCommand = "RX;";
  write_setup(v);
  driver().start([&] {
    driver().ptt_cat_choose(PttMethod::CatFromFile);
    driver().ptt_cat_apply(2, "COM2", 6);
  });
  // Moves virtual time forward in steps and pumps after each one. For example, 2000 ms in 50 ms
  // steps makes 40 pumps.
  const auto run_ms = [&](int ms, int step) {
    for (int t = 0; t < ms; t += step) {
      clock.advance_ms(step);
      driver().pump();
    }
  };
  ui.messageBoxes.clear();
  run_ms(2000, 50);
  EXPECT_TRUE(ui.messageBoxes.empty()) << "nothing is lost";

  audio.lose_stream(Stream::Input);
  run_ms(3000, 50);
  // Sixty pumps after the loss, there is still only one box.
  ASSERT_EQ(ui.messageBoxes.size(), 1u) << "told once";
  EXPECT_EQ(ui.messageBoxes[0].first, "Portaudio input error");
  EXPECT_EQ(ui.messageBoxes[0].second, kSoundDeviceStoppedText);

  // Choosing the devices again clears the lost state. The following second of pumping adds no box.
  ASSERT_TRUE(driver().use_sound_devices(0, 0));
  run_ms(1000, 50);
  EXPECT_EQ(ui.messageBoxes.size(), 1u);
  station().receiver.SignalLevel = 1000;  // a quiet channel
  driver().transmit_type("a long text that is still being sent");
  driver().command(kCmdTx);
  ASSERT_EQ(driver().status().link, LinkState::Transmitting);
  line.events.clear();
  audio.lose_stream(Stream::Output);
  run_ms(3000, 100);
  // Losing the output mid-transmission returns the link to receiving.
  EXPECT_EQ(driver().status().link, LinkState::Receiving);
  ASSERT_EQ(ui.messageBoxes.size(), 2u);
  EXPECT_EQ(ui.messageBoxes[1].first, "Portaudio output error");
  ASSERT_FALSE(line.log().empty());
  // The log was cleared just before the loss, so its first entry is the release write.
  EXPECT_EQ(line.log().front(), "write 52 58 3B") << "the radio released with the CAT command";
}

TEST_F(LifecycleTest, StartWithoutAUsableFolderUsesTheFallbackValues) {
  // A plain file is put where the folder should be, so the station has no usable folder.
  std::ofstream(folder / "plain") << "x";
  StationDriver drv(StationPorts{&audio, &line, &clock, folder / "plain"}, ui);
  Station& st = drv.station_internals();
  drv.start();
  // With no callsign, the title ends after its two spaces.
  EXPECT_EQ(ui.title, " QUORVEL beta v0.22  ");
  EXPECT_EQ(st.setup.comPort, 1);
  EXPECT_EQ(st.setup.baudRate, 9600);
  EXPECT_EQ(st.setup.parity, "N");
  // The fallback brightness is 0, not the default of 30.
  EXPECT_EQ(st.setup.waterfallBrightness, 0);
  drv.shutdown();  // nothing can be written; shutdown goes on
  EXPECT_FALSE(drv.timer(Timer::Clock).running);
  // Shutdown does not replace the plain file with a directory.
  EXPECT_FALSE(fs::is_directory(folder / "plain"));
}

}  // namespace
}  // namespace quorvel
