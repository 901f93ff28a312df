// Samples a sound card should never deliver: NaN and infinities on the live
// input, and a signal near the largest float.
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "receiver_fixture.h"
#include "tools/channel.h"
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
  process_input_buffer(reference.receiver, stereo.data(), clean.size());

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

// One bad sample, a short burst of them or half a second of them in the
// middle of a transmission costs at most the characters around it, with
// either receiver: the text after it decodes. A value that stayed in one of
// the receiver's averages (its gain, noise, timing or frequency estimate)
// would silence it for the rest of the run instead.
TEST(ExtremeLevel, ABadSampleCostsOnlyTheCharactersAroundIt) {
  // The click comes right after the head; the characters around it and the
  // next 20 (about five seconds) may be lost, the tail must come through.
  const std::string head = " \nthe words before the click";
  const std::string lost = " may be lost, twenty";
  const std::string tail = "but the words after that must decode, 73";
  std::vector<float> clean = encode_samples(head + lost + " " + tail + "  ", 1.0f);
  clean.resize(clean.size() + 12000, 0.0f);
  ChannelOptions noisy;
  noisy.snrDb = 10.0;
  noisy.seed = 3;
  const std::vector<float> floor = apply_channel(clean, noisy);
  const std::size_t click = encode_samples(head, 1.0f).size();

  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Value {
    const char* name;
    float x;
  };
  const Value values[] = {{"NaN", nan},           {"+inf", inf},   {"-inf", -inf},  {"FLT_MAX", FLT_MAX},
                          {"-FLT_MAX", -FLT_MAX}, {"1e30", 1e30f}, {"1e20", 1e20f}, {"1e9", 1e9f}};
  for (const bool deep : {false, true}) {
    DecodeOptions options;
    options.deep = deep;
    for (const Value& v : values)
      for (const std::size_t count : {std::size_t{1}, std::size_t{100}, std::size_t{6000}}) {
        // A single sample into a clean signal; a burst of 100 samples (8 ms)
        // or a loud stretch of half a second, of alternating sign, into a
        // signal with a noise floor.
        const bool burst = count > 1;
        std::vector<float> samples = burst ? floor : clean;
        for (std::size_t k = 0; k < count; ++k) samples[click + k] = k % 2 ? -v.x : v.x;
        const std::string text = decoded_text(decode_samples(samples, options), false);
        SCOPED_TRACE(std::string(deep ? "deep" : "standard") + " receiver, " +
                     (burst ? std::to_string(count) + " samples of " : "one ") + v.name);
        EXPECT_EQ(text.rfind(" \nthe words before", 0), 0u) << text;
        EXPECT_NE(text.find(tail), std::string::npos) << text;
      }
  }
}

}  // namespace
}  // namespace quorvel::testing_rx
