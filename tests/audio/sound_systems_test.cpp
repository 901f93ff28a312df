#include "audio/sound_systems.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "audio/simulated_audio.h"

namespace quorvel {
namespace {

using Op = SimulatedAudioDevice::Op;

// A sound server (its own default entry, a codec, a monitor) and a library
// beside it (JACK, raw ALSA, and ALSA's plugin into the server).
struct SoundSystemsTest : testing::Test {
  SimulatedAudioDevice server, library;
  SoundSystems sound{std::vector<AudioDevice*>{&server, &library}};

  SoundSystemsTest() {
    server.set_devices({{"Desktop default", "PulseAudio", "default", true, true, true},
                        {"USB Audio CODEC", "PulseAudio", "alsa_output.usb", true, true},
                        {"Monitor of Radio", "PulseAudio", "radio.monitor", true, false}});
    DeviceInfo alsaDefault{"default", "ALSA", "ALSA:default", true, true};
    alsaDefault.defaultInput = alsaDefault.defaultOutput = true;
    library.set_devices({{"system", "JACK Audio Connection Kit", "JACK:system", true, true},
                         {"pulse", "ALSA", "ALSA:pulse", true, true},
                         alsaDefault,
                         {"hw:1,0", "ALSA", "ALSA:hw:1,0", true, true}});
    sound.set_routes_into_first([](const DeviceInfo& d) { return d.name == "pulse" || d.name == "default"; });
  }
  std::vector<std::string> names() {
    std::vector<std::string> out;
    for (int i = 0; i < sound.device_count(); ++i) out.push_back(sound.device_name(i) + "/" + sound.device_host_api(i));
    return out;
  }
};

TEST_F(SoundSystemsTest, OneListWithTheDesktopDefaultFirst) {
  ASSERT_EQ(sound.initialize(), 0);
  EXPECT_EQ(names(), (std::vector<std::string>{"Desktop default/PulseAudio", "USB Audio CODEC/PulseAudio",
                                               "Monitor of Radio/PulseAudio", "system/JACK Audio Connection Kit",
                                               "hw:1,0/ALSA"}));
  EXPECT_TRUE(sound.device_info(0).followsDefault);
  EXPECT_FALSE(sound.device_info(2).output);
  ASSERT_EQ(sound.terminate(), 0);
  EXPECT_EQ(server.init_count(), 0);
  EXPECT_EQ(library.init_count(), 0);

  // Without the server, its plugin entries are the way to the desktop's
  // default, which now means the library's default devices.
  server.set_failure(Op::Initialize, -77, std::nullopt, 1);
  ASSERT_EQ(sound.initialize(), 0);
  EXPECT_EQ(names(), (std::vector<std::string>{"Desktop default/ALSA", "system/JACK Audio Connection Kit",
                                               "pulse/ALSA", "default/ALSA", "hw:1,0/ALSA"}));
  library.clear_calls();
  ASSERT_EQ(sound.open_stream(Stream::Output, 0, 0, nullptr), 0);
  EXPECT_EQ(library.calls(), (std::vector<std::string>{"open Output 2 2"}));
  sound.terminate();
}

TEST_F(SoundSystemsTest, EachDirectionOpensOnItsDevicesSystem) {
  ASSERT_EQ(sound.initialize(), 0);
  // Input from the server's monitor, output to raw ALSA.
  ASSERT_EQ(sound.open_stream(Stream::Input, 2, 4, nullptr), 0);
  ASSERT_EQ(sound.open_stream(Stream::Output, 2, 4, nullptr), 0);
  ASSERT_EQ(sound.start_stream(Stream::Input), 0);
  ASSERT_EQ(sound.start_stream(Stream::Output), 0);
  EXPECT_EQ(server.calls(), (std::vector<std::string>{"initialize", "open Input 2 -1", "start Input"}));
  EXPECT_EQ(library.calls(), (std::vector<std::string>{"initialize", "open Output -1 3", "start Output"}));
  // The desktop default opens on the server's own default entry; the input
  // moves there, closed first on the system it left.
  server.clear_calls();
  library.clear_calls();
  ASSERT_EQ(sound.open_stream(Stream::Output, 0, 0, nullptr), 0);
  EXPECT_EQ(library.calls(), (std::vector<std::string>{"close Output"}));
  EXPECT_EQ(server.calls(), (std::vector<std::string>{"open Output 0 0"}));
  // A failure is told in the words of the system that failed.
  library.set_failure(Op::Open, -9999, Stream::Input);
  const int err = sound.open_stream(Stream::Input, 3, 0, nullptr);
  EXPECT_EQ(sound.error_text(err), "Simulated audio error -9999");
  EXPECT_EQ(sound.error_text(sound.open_stream(Stream::Input, 9, 0, nullptr)), "Invalid device");
  EXPECT_EQ(sound.start_stream(Stream::Input), SoundSystems::kNotOpen);
  sound.terminate();
}

}  // namespace
}  // namespace quorvel
