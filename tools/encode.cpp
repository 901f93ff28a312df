#include "tools/encode.h"

#include "callmode/crc8.h"
#include "station/station.h"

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
  Station station;
  station.mode.speedFactor = speedFactor;
  station.transmit_type(text);
  std::vector<float> samples;
  samples.reserve(static_cast<std::size_t>(text.size() * 2 * 2049 * speedFactor + 4096 * speedFactor + 16));
  float frame[2];
  // One frame at a time, so that the frame of the empty boundary is known.
  while (station.tone.emptyBoundaries == 0) {
    fill_output_buffer(station, frame, 1);
    if (station.tone.emptyBoundaries == 0) samples.push_back(frame[0]);
    // Nobody watches this station's window: forget its requests.
    if (samples.size() % 4096 == 0) station.ui().clear();
  }
  return samples;
}

}  // namespace quorvel
