// SetupValues: what the SetupFile keeps from one run to the next, with the
// StationProfile texts. Read once at start, written once at exit. The texts
// are read by the audio thread: change and read them under Station::mutex so
// a reader always sees an old or a new text whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace quorvel {

// Capacities of the stored texts in characters, without the terminating zero.
inline constexpr std::size_t kShortTextMax = 79;  // callsign, parity, CAT commands
inline constexpr std::size_t kLongTextMax = 255;  // qtcMessage, qthMessage

struct StationProfile {
  std::string callsign;      // at most 79 characters, no line breaks
  std::string qtcMessage;    // at most 255
  std::string qthMessage;    // at most 255
  std::string catTxCommand;  // at most 79
  std::string catRxCommand;  // at most 79
};

struct SetupValues {
  std::int32_t comPort = 0;
  std::int32_t baudRate = 0;
  std::string parity;  // only its first character counts
  std::int32_t dataBits = 0;
  std::int32_t stopBits = 0;
  std::int32_t rigIndex = 0;
  std::int32_t waterfallBrightness = 0;
  std::int32_t inputDevice = 0;
  std::int32_t outputDevice = 0;
  StationProfile profile;
};

}  // namespace quorvel
