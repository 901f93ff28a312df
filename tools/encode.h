// Text to JVK audio, as a transmission from a station just started.
#pragma once

#include <cstddef>
#include <functional>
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

// The same samples, handed to `put` in pieces of at most 4096 as they are
// made: memory stays the same whatever the length of the text. Stops early
// when `put` returns false.
void encode_stream(std::string_view text, float speedFactor,
                   const std::function<bool(const float* samples, std::size_t count)>& put);

}  // namespace quorvel
