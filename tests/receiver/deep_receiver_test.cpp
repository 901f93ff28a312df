// The deep receiver: what it copies (clean, weak, offset, drifting and late
// signals at every speed), its squelch figure, its sequence decoder and the
// choice between the two receivers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "receiver/deep_receiver.h"
#include "receiver/receiver.h"
#include "station/headless_ui.h"
#include "station/station.h"
#include "tools/channel.h"
#include "tools/decode.h"
#include "tools/encode.h"

namespace quorvel {
namespace {

const std::string kBody = "cq cq de g4abc, name frank, qth bremen jo43. RST 579? 73!";

std::vector<float> transmission(const std::string& text, float factor, double leadSeconds = 0.0) {
  std::vector<float> s = encode_samples(text, factor);
  s.insert(s.begin(), static_cast<std::size_t>(leadSeconds * 12000.0), 0.0f);
  s.resize(s.size() + 6000, 0.0f);
  return s;
}

std::vector<DecodedChar> deep_decode(const std::vector<float>& samples, float factor) {
  DecodeOptions o;
  o.deep = true;
  o.speedFactor = factor;
  return decode_samples(samples, o);
}

struct SpeedCase {
  float factor;
  double weakSnr;  // 1.5 to 2.5 dB above where the deep receiver's copy reaches 1 % here
};
const SpeedCase kSpeeds[] = {{1.0f, -12.0}, {1.5f, -14.0}, {2.0f, -15.0}, {3.0f, -16.5}};

TEST(DeepReceiver, CopiesCleanAndWeakSignalsAtEverySpeed) {
  for (const SpeedCase& sc : kSpeeds) {
    const std::vector<float> clean = transmission(" \n" + kBody + " ", sc.factor);
    // Without noise every character, each with the squelch open.
    const std::vector<DecodedChar> chars = deep_decode(clean, sc.factor);
    EXPECT_EQ(decoded_text(chars, true), " \n" + kBody + " ") << sc.factor;
    EXPECT_EQ(decoded_text(chars, false), decoded_text(chars, true)) << sc.factor;

    // Far below where the standard receiver prints anything, the body comes
    // through with the default squelch.
    ChannelOptions o;
    o.snrDb = sc.weakSnr;
    o.seed = 11;
    const std::string weak = decoded_text(deep_decode(apply_channel(clean, o), sc.factor), false);
    EXPECT_NE(weak.find(kBody), std::string::npos) << sc.factor << ": " << weak;
    DecodeOptions standard;
    EXPECT_EQ(decoded_text(decode_samples(apply_channel(clean, o), standard), false), "") << sc.factor;
  }
}

TEST(DeepReceiver, FollowsOffsetDriftAndLateStart) {
  struct Case {
    double offsetHz, driftPpm, leadSeconds;
  };
  const Case cases[] = {{100.0, 0.0, 0.0}, {-100.0, 0.0, 0.0}, {37.0, 200.0, 0.41}, {-4.4, -200.0, 1.07}};
  for (const float factor : {1.0f, 3.0f})
    for (const Case& c : cases) {
      ChannelOptions o;
      o.snrDb = 0.0;
      o.offsetHz = c.offsetHz;
      o.driftPpm = c.driftPpm;
      o.seed = 5;
      const std::vector<float> rx = apply_channel(transmission(" \n" + kBody + " ", factor, c.leadSeconds), o);
      const std::string text = decoded_text(deep_decode(rx, factor), false);
      EXPECT_NE(text.find(kBody), std::string::npos)
          << factor << " offset " << c.offsetHz << " drift " << c.driftPpm << ": " << text;
    }
}

TEST(DeepReceiver, CopiesThroughFastFadingWithoutAFloor) {
  // Strong signals on poor fading (1 Hz Doppler spread): the path changes
  // within a symbol, and a matched filter for a steady tone alone loses
  // characters however strong the signal (about 1 in 150 at 3 baud). With
  // the ramp-weighted energy the receiver keeps what the change moves out
  // of that filter.
  std::string text = " \n";
  for (int i = 0; i < 3; ++i) text += kBody + " ";
  for (const float factor : {1.0f, 2.0f}) {
    std::size_t errors[2] = {0, 0};
    for (const std::uint64_t seed : {21u, 22u, 23u, 24u}) {
      ChannelOptions o;
      o.snrDb = 20.0;
      o.fading = Fading::Poor;
      o.seed = seed;
      const std::vector<float> rx = apply_channel(transmission(text, factor), o);
      for (const bool ramp : {false, true}) {
        DecodeOptions d;
        d.deep = true;
        d.speedFactor = factor;
        d.deepTuning.ramp = ramp;
        errors[ramp] += edit_distance(text, decoded_text(decode_samples(rx, d), false));
      }
    }
    const std::size_t sent = 4 * text.size();
    EXPECT_LE(errors[true] * 500, sent) << factor << ": " << errors[true] << " of " << sent;
    EXPECT_LT(errors[true], errors[false]) << factor;
  }
}

TEST(DeepReceiver, NoiseAndSilenceGiveNothing) {
  // Half a minute of noise alone: nothing printed, and nothing decided even
  // with the squelch ignored (the decoder stays in its state without signal).
  std::vector<float> noise(12000 * 30, 0.0f);
  noise[0] = 1.0f;  // the channel sets the noise against the power of the signal
  ChannelOptions o;
  o.snrDb = -30.0;
  for (const float factor : {1.0f, 3.0f}) {
    const std::vector<DecodedChar> chars = deep_decode(apply_channel(noise, o), factor);
    EXPECT_EQ(decoded_text(chars, true), "") << factor;
  }
  // Digital silence: nothing at all.
  EXPECT_TRUE(deep_decode(std::vector<float>(12000 * 10, 0.0f), 1.0f).empty());
}

TEST(DeepReceiver, TransmissionOutOfNoiseStartsWithItsOwnCharacters) {
  // The move from the noise into the first tone is no symbol: the printed
  // text begins with the " \n" that was sent, nothing made of the noise.
  for (const float factor : {1.0f, 3.0f})
    for (const std::uint64_t seed : {3u, 4u}) {
      ChannelOptions o;
      o.snrDb = -10.0;
      o.seed = seed;
      const std::vector<float> rx = apply_channel(transmission(" \n" + kBody + " ", factor, 3.3), o);
      const std::string text = decoded_text(deep_decode(rx, factor), false);
      EXPECT_EQ(text.substr(0, 2 + kBody.size()), " \n" + kBody) << factor << " seed " << seed;
    }
}

// Tone positions leading to a symbol sequence; each period's likelihood
// favours its position by `margin` over a rival position.
std::array<float, DeepSequenceDecoder::kPositions> period(int favoured, int rival, float margin) {
  std::array<float, DeepSequenceDecoder::kPositions> ll{};
  ll.fill(0.0f);
  ll[static_cast<std::size_t>(favoured)] = 10.0f + margin;
  if (rival >= 0) ll[static_cast<std::size_t>(rival)] = 10.0f;
  return ll;
}

TEST(DeepSequenceDecoder, KeepsToTheAlphabet) {
  // Start at position 10; first symbol 28 (position 39), then the symbol 30
  // would be the empty cell (28, 30): a rival giving 29 (the "?") wins
  // although the empty cell's tone is a little stronger.
  DeepSequenceDecoder d;
  d.set_lag(2);
  std::vector<int> symbols;
  const auto push = [&](const std::array<float, DeepSequenceDecoder::kPositions>& ll) {
    const int s = d.push(ll);
    if (s >= 0) symbols.push_back(s);
  };
  push(period(10, -1, 0.0f));
  push(period(39, -1, 0.0f));
  push(period(39 + 31 - 33, 39 + 30 - 33, 0.5f));  // 30 favoured over 29
  push(period(20, -1, 0.0f));                      // then first symbols again
  push(period(30, -1, 0.0f));
  push(period(40, -1, 0.0f));
  ASSERT_GE(symbols.size(), 3u);
  EXPECT_EQ(symbols[0], 28);
  EXPECT_EQ(symbols[1], 29);
  // A second symbol never follows a second symbol: after (0, 29) a move of
  // 31 is not decided even where its tone is stronger.
  DeepSequenceDecoder e;
  e.set_lag(1);
  std::vector<int> out;
  for (const auto& ll : {period(0, -1, 0.0f), period(1, -1, 0.0f), period(31, -1, 0.0f), period(31 + 32 - 33, 40, 0.5f),
                         period(45, -1, 0.0f)}) {
    const int s = e.push(ll);
    if (s >= 0) out.push_back(s);
  }
  ASSERT_GE(out.size(), 3u);
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(out[1], 29);
  EXPECT_LE(out[2], 28);
}

TEST(DeepReceiver, LogBesselI0) {
  for (const float x : {0.0f, 0.5f, 2.0f, 3.7f, 3.8f, 10.0f, 40.0f})
    EXPECT_NEAR(log_bessel_i0(x), std::log(std::cyl_bessel_i(0.0, static_cast<double>(x))), 1e-3) << x;
}

TEST(DeepReceiver, ChosenPerStationAndStandardIsTheDefault) {
  auto a = std::make_unique<Station>();
  auto b = std::make_unique<Station>();
  EXPECT_EQ(selected_receiver(a->receiver), ReceiverKind::Standard);
  // The menu command switches back and forth; other commands are not its.
  EXPECT_FALSE(handle_receiver_command(*b, kCmdSpeed6));
  HeadlessUi window;
  EXPECT_TRUE(handle_receiver_command(*b, kCmdDeepReceiver));
  EXPECT_EQ(selected_receiver(b->receiver), ReceiverKind::Deep);
  b->ui().deliver(window);
  EXPECT_TRUE(window.menuChecks[kCmdDeepReceiver]);
  EXPECT_TRUE(handle_receiver_command(*b, kCmdDeepReceiver));
  EXPECT_EQ(selected_receiver(b->receiver), ReceiverKind::Standard);
  b->ui().deliver(window);
  EXPECT_FALSE(window.menuChecks[kCmdDeepReceiver]);
  select_receiver(b->receiver, ReceiverKind::Deep);
  EXPECT_EQ(selected_receiver(b->receiver), ReceiverKind::Deep);
  EXPECT_EQ(selected_receiver(a->receiver), ReceiverKind::Standard);

  // Both feed the same outputs: the text through the character tap, the
  // meters and the display's spectrum with a peak mark near the signal.
  const std::vector<float> samples = transmission(" \n" + kBody + " ", 1.0f);
  std::string heard[2];
  Station* stations[2] = {a.get(), b.get()};
  for (int i = 0; i < 2; ++i) {
    Station& s = *stations[i];
    s.set_char_observer([](void* user, int c) { *static_cast<std::string*>(user) += static_cast<char>(c); }, &heard[i]);
    std::vector<float> stereo(128);
    for (std::size_t pos = 0; pos + 64 <= samples.size(); pos += 64) {
      for (std::size_t k = 0; k < 64; ++k) stereo[2 * k] = stereo[2 * k + 1] = samples[pos + k];
      s.input_callback(stereo.data(), 64);
      if (pos == 64 * 400) {
        std::vector<float> spectrum(kSpectrumBins), marks(kSpectrumBins);
        snapshot_spectrum(s.receiver, spectrum.data(), marks.data());
        int marked = -1;
        for (int k = 0; k < kSpectrumBins; ++k)
          if (marks[static_cast<std::size_t>(k)] == 255.0f) marked = k;
        EXPECT_GE(marked, 341) << i;
        EXPECT_LE(marked, 438) << i;
        EXPECT_GT(*std::max_element(spectrum.begin(), spectrum.end()), 0.0f) << i;
        EXPECT_LE(s.receiver.SignalLevel.load(), 425) << i;
      }
      if (pos % (64 * 256) == 0) s.ui().clear();
    }
    s.set_char_observer(nullptr, nullptr);
  }
  EXPECT_NE(heard[0].find(kBody), std::string::npos) << heard[0];
  EXPECT_NE(heard[1].find(kBody), std::string::npos) << heard[1];
  EXPECT_GT(b->receiver.SpeedEstimate.load(), 0.0f);
}

}  // namespace
}  // namespace quorvel
