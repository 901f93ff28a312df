// Encoded text decodes back at every speed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/decode.h"
#include "tools/encode.h"

namespace quorvel {
namespace {

struct Speed {
  const char* name;
  float factor;
};
constexpr Speed kSpeeds[] = {{"6 baud", 1.0f}, {"4.5 baud", 1.5f}, {"3 baud", 2.0f}, {"2 baud", 3.0f}};

std::string decode(std::vector<float> samples, double silenceSeconds) {
  samples.resize(samples.size() + static_cast<std::size_t>(silenceSeconds * 12000), 0.0f);
  return decoded_text(decode_samples(samples, DecodeOptions{}), false);
}

// A cold receiver: its first accepted tone is a move from bin 0 (a symbol far
// above 31, no character), so nothing extra appears at the start; the
// transmitted space is printed when the line feed's symbol arrives. The last
// character of a transmission is a single-symbol character printed only when
// a next symbol arrives, which never happens: everything but it comes out.
TEST(Loop, EveryCharacterButTheLastAtEverySpeed) {
  const std::string body = "the quick brown fox jumps over 0123456789 THE LAZY DOG? {x=y} 100% +-/ ~@";
  const std::string sent = frame_active_sentence("g4abc/p", body);
  for (const Speed& speed : kSpeeds) {
    const std::string got = decode(encode_samples(sent, speed.factor), 1.0);
    EXPECT_EQ(got, sent.substr(0, sent.size() - 1)) << speed.name;
  }
}

TEST(Loop, PlainTextStartingWithSpaceAndLineFeed) {
  for (const Speed& speed : kSpeeds) {
    // Ends in a pair: printed as soon as its second symbol is accepted.
    EXPECT_EQ(decode(encode_samples(" \nhello, World?", speed.factor), 1.0), " \nhello, World?") << speed.name;
  }
}

TEST(Loop, TheLastToneOfAShortSymbolNeedsTimeToBeAccepted) {
  // Without the following silence, the last tone at 6 baud (8 blocks) ends
  // before it has led long enough; at 2 baud (24 blocks) it is accepted.
  EXPECT_EQ(decode(encode_samples(" \nok?", 1.0f), 0.0), " \nok");
  EXPECT_EQ(decode(encode_samples(" \nok?", 3.0f), 0.0), " \nok?");
}

}  // namespace
}  // namespace quorvel
