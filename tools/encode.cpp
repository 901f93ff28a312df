#include "tools/encode.h"

#include "callmode/crc8.h"
#include "modem/mode_parameters.h"
#include "station/driver.h"
#include "station/headless_ui.h"

namespace quorvel {

std::string frame_active_sentence(std::string_view callsign, std::string_view text) {
  std::string s = " \n";
  s.append(callsign);
  s += ':';
  s += call_check_text(callsign);
  s.append(text);
  s += "  \b  ";
  return s;
}

std::vector<float> encode_samples(std::string_view text, float speedFactor) {
  NullUi window;
  StationDriver driver({}, window);
  driver.command(speed_command_for_factor(speedFactor));
  driver.transmit_type(text);
  std::vector<float> samples;
  samples.reserve(static_cast<std::size_t>(text.size() * 2 * 2049 * speedFactor + 4096 * speedFactor + 16));
  AudioCallbacks& audio = driver.audio();
  float frame[2];
  // One frame at a time, so that the frame of the empty boundary is known.
  while (driver.status().emptyBoundaries == 0) {
    audio.output_callback(frame, 1);
    if (driver.status().emptyBoundaries == 0) samples.push_back(frame[0]);
    // Nobody watches this station's window: its requests are forgotten.
    if (samples.size() % 4096 == 0) driver.pump();
  }
  return samples;
}

}  // namespace quorvel
