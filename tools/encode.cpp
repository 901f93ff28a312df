/*
 * Turns text into audio by running a station driver that has no window. The text is queued and
 * rendered, then the output callback is pulled one frame at a time until the status reports an
 * empty boundary. Left-channel samples go to put in pieces of 4096. encode_samples gathers every
 * piece into one vector, and frame_active_sentence builds the text an Active transmission frames.
 */
#include "tools/encode.h"

#include <cstdint>
#include <vector>

#include "callmode/crc8.h"
#include "modem/speed.h"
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

void encode_stream(std::string_view text, float speedFactor,
                   const std::function<bool(const float* samples, std::size_t count)>& put) {
  NullUi window;
  StationDriver driver({}, window);
  if (const auto speed = Speed::from_factor(speedFactor)) driver.command(speed->command());
  driver.transmit_type(text);
  driver.render_transmission();
  AudioCallbacks& audio = driver.audio();
  constexpr std::size_t kPiece = 4096;
  std::vector<float> piece;
  piece.reserve(kPiece);
  std::uint64_t made = 0;
  float frame[2];
  // One frame at a time, so that the frame of the empty boundary is known.
  for (;;) {
    audio.output_callback(frame, 1);
    // Checked before the frame is stored, so the frame of the empty boundary is left out.
    if (driver.status().emptyBoundaries != 0) break;
    piece.push_back(frame[0]);
    // Nobody watches this station's window: its requests are forgotten.
    if (++made % kPiece == 0) driver.pump();
    if (piece.size() == kPiece) {
      if (!put(piece.data(), piece.size())) return;
      piece.clear();
    }
  }
  // The last, shorter piece; what put returns no longer matters.
  if (!piece.empty()) put(piece.data(), piece.size());
}

std::vector<float> encode_samples(std::string_view text, float speedFactor) {
  std::vector<float> samples;
  samples.reserve(static_cast<std::size_t>(text.size() * 2 * 2049 * speedFactor + 4096 * speedFactor + 16));
  encode_stream(text, speedFactor, [&samples](const float* s, std::size_t n) {
    samples.insert(samples.end(), s, s + n);
    return true;
  });
  return samples;
}

}  // namespace quorvel
