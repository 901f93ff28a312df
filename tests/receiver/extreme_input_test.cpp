// Samples a sound card should never deliver: NaN and infinities on the live
// input, and a signal near the largest float.
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "receiver_fixture.h"
#include "tools/decode.h"
#include "tools/encode.h"

namespace quorvel::testing_rx {
namespace {

using ExtremeInput = ReceiverFixture;

template <typename Array>
bool same_bits(const Array& a, const Array& b) {
  return std::memcmp(a.data(), b.data(), sizeof(a)) == 0;
}

// A bad sample costs no more than itself: the station that got NaN and
// infinities in the middle of a transmission ends in exactly the state of
// one that got silence in their place, and prints the same text.
TEST_F(ExtremeInput, NonFiniteSamplesCostOnlyThemselves) {
  const std::string sent = " \nnan and inf must not deafen the receiver?";
  std::vector<float> clean = encode_samples(sent, 1.0f);
  clean.resize(clean.size() + 12000, 0.0f);
  std::vector<float> bad = clean;
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const std::size_t where[] = {3000, 3001, 20000, 45000, 70001};
  const float what[] = {nan, -nan, inf, -inf, nan};
  for (std::size_t k = 0; k < std::size(where); ++k) {
    bad[where[k]] = what[k];
    clean[where[k]] = 0.0f;
  }

  feed(bad);
  Station reference;
  std::string referenceText;
  reference.set_char_observer([](void* u, int c) { static_cast<std::string*>(u)->push_back(static_cast<char>(c)); },
                              &referenceText);
  std::vector<float> stereo(2 * clean.size());
  for (std::size_t i = 0; i < clean.size(); ++i) stereo[2 * i] = clean[i];
  process_input_buffer(reference, stereo.data(), clean.size());

  const ReceiverArrays& ref = *reference.receiver.arrays;
  EXPECT_EQ(handedOn, sent);
  EXPECT_EQ(handedOn, referenceText);
  EXPECT_EQ(std::memcmp(&rx.AgcPeak, &reference.receiver.AgcPeak, sizeof(float)), 0);
  EXPECT_TRUE(same_bits(arr.SmoothedSpectrum, ref.SmoothedSpectrum));
  EXPECT_TRUE(same_bits(arr.PlainSpectrum, ref.PlainSpectrum));
  EXPECT_TRUE(same_bits(arr.BlockHistory, ref.BlockHistory));
  EXPECT_EQ(rx.SignalLevel.load(), reference.receiver.SignalLevel.load());
}

// The gain control follows a signal of any finite level: scaled up to the
// largest float, a transmission decodes as it does at full scale, with slow
// and with fast gain control.
TEST(ExtremeLevel, SignalNearTheLargestFloatDecodes) {
  const std::string sent = " \nfull scale and far beyond?";
  std::vector<float> samples = encode_samples(sent, 1.0f);
  samples.resize(samples.size() + 12000, 0.0f);
  for (const auto agc : {DecodeOptions::Agc::Slow, DecodeOptions::Agc::Fast}) {
    DecodeOptions options;
    options.agc = agc;
    const std::string normal = decoded_text(decode_samples(samples, options), true);
    EXPECT_EQ(normal, sent);
    for (const float scale : {1e38f, FLT_MAX}) {
      std::vector<float> loud = samples;
      for (float& x : loud) x *= scale;  // |x| <= 1, so every product is finite
      EXPECT_EQ(decoded_text(decode_samples(loud, options), true), normal)
          << "scale " << scale << (agc == DecodeOptions::Agc::Fast ? " fast" : " slow");
    }
  }
}

// Without gain control a level far beyond full scale is clipped before the
// transforms; unclipped, a signal above about 1e37 overflowed them and the
// receiver printed nothing.
TEST(ExtremeLevel, WithoutGainControlALoudSignalStillDecodes) {
  const std::string sent = " \nno gain control?";
  std::vector<float> samples = encode_samples(sent, 1.0f);
  samples.resize(samples.size() + 12000, 0.0f);
  DecodeOptions options;
  options.agc = DecodeOptions::Agc::Off;
  for (const float scale : {1.0f, 1e20f, 1e38f, FLT_MAX}) {
    std::vector<float> loud = samples;
    for (float& x : loud) x *= scale;
    EXPECT_EQ(decoded_text(decode_samples(loud, options), true), sent) << "scale " << scale;
  }
}

}  // namespace
}  // namespace quorvel::testing_rx
