// Text to JVK audio, as a transmission from a station just started.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quorvel {

// The framing an Active CallMode transmission puts around the text: space,
// line feed, callsign, ":", the CallCheck digits, the text, then space,
// space, the end mark (8), space, space.
std::string frame_active_sentence(std::string_view callsign, std::string_view text);

// The left channel of a tone generator in its start-up state with `text`
// (Windows-1252) in its queue at speed factor `speedFactor`, from the
// stream's start up to, not including, the frame of the first symbol boundary
// that finds the queue empty.
std::vector<float> encode_samples(std::string_view text, float speedFactor);

}  // namespace quorvel
