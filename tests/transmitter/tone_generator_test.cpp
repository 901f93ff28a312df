#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "station/headless_ui.h"
#include "station/station.h"
#include "tools/encode.h"

namespace quorvel {
namespace {

// An independent model of the oscillator: given the tones and how many
// samples each lasts, the samples the generator must produce.
std::vector<float> reference(const std::vector<std::pair<int, int>>& schedule) {
  std::vector<float> out;
  float phase = 0.0f;
  for (auto [tone, count] : schedule) {
    const float step = static_cast<float>((tone * 3 * 2.9296875 + 1000.0) * 6.28318 / 12000);
    for (int i = 0; i < count; ++i) {
      out.push_back(static_cast<float>(std::sin(static_cast<double>(phase))));
      phase = phase + step;
      if (phase >= 6.28318) phase = static_cast<float>(phase - 6.28318);
    }
  }
  return out;
}

TEST(ToneGenerator, ScheduleOfSingleAndPairedCharacters) {
  struct Case {
    const char* text;
    float factor;
    std::vector<std::pair<int, int>> schedule;
  };
  const Case cases[] = {
      // "A" = (1, 29): tone 0 until the first boundary, 0+1+1 = 2, then 2+29+1 = 32.
      {"A", 1.0f, {{0, 2048}, {2, 2049}, {32, 2048}}},
      // "ab" = 1, 2: tones 2 then 5, each N + 1 samples long.
      {"ab", 1.0f, {{0, 2048}, {2, 2049}, {5, 2049}}},
      // "z" = 26 at 2 baud: 0 + 27 = 27, N = 6144.
      {"z", 3.0f, {{0, 6144}, {27, 6145}}},
      // "?" = (28, 29) at 4.5 baud: 0+29 = 29, then 29+30 = 59 mod 33 = 26.
      {"?", 1.5f, {{0, 3072}, {29, 3073}, {26, 3072}}},
      // Wrap-around: "." = 27 from tone 0 gives 28; "." again 28+28 = 56 mod 33 = 23.
      {"..", 2.0f, {{0, 4096}, {28, 4097}, {23, 4097}}},
  };
  for (const auto& c : cases) {
    const auto got = encode_samples(c.text, c.factor);
    const auto want = reference(c.schedule);
    ASSERT_EQ(got.size(), want.size()) << c.text;
    for (std::size_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i], want[i]) << c.text << " sample " << i;
  }
}

TEST(ToneGenerator, BothChannelsEqualFullScaleAndEmptyQueueClicksRx) {
  Station s;
  s.txrx.transmitting = 1;  // the generator sounds only while transmitting
  HeadlessUi ui;
  s.transmit_type("A");
  std::vector<float> buf(2 * 64);
  float peak = 0.0f;
  for (int b = 0; b < 6144 / 64 + 1; ++b) {
    s.output_callback(buf.data(), 64);
    for (int i = 0; i < 64; ++i) {
      ASSERT_EQ(buf[2 * i], buf[2 * i + 1]);
      peak = std::max(peak, std::fabs(buf[2 * i]));
    }
  }
  s.process_audio_events();
  s.ui().deliver(ui);
  EXPECT_LE(peak, 1.0f);
  EXPECT_GT(peak, 0.9999f);
  EXPECT_EQ(s.ui().take_click(), std::optional<int>(kCmdRx));
  EXPECT_EQ(s.ui().take_click(), std::nullopt);
  // Further boundaries click again while the stream runs. The last
  // character's second symbol is sent again after each of them (N + 1
  // samples later), so the next boundary falls 2N + 1 samples after the first.
  for (int b = 0; b < 4097 / 64 + 1; ++b) s.output_callback(buf.data(), 64);
  s.process_audio_events();
  s.ui().deliver(ui);
  EXPECT_EQ(s.ui().take_click(), std::optional<int>(kCmdRx));
  EXPECT_EQ(s.tone.currentTone, (32 + 29 + 1) % 33);
  EXPECT_EQ(s.tone.currentChar, 'A');
}

TEST(ToneGenerator, EchoRules) {
  struct Case {
    std::string text;
    bool textColour;
    bool soundOn;
    std::string echoed;
    Rgb colour;
  };
  const Case cases[] = {
      {"a\rb", true, false, "ab", kEchoRed},   // carriage return goes out as a space, unechoed
      {"a\bb", true, false, "ab", kEchoRed},   // backspace sent, not echoed
      {"a\nb", false, false, "a\nb", kBlack},  // line feed echoed; black with Text colour off
      {"abc", true, true, "", kEchoRed},       // beacon running: nothing echoed
  };
  for (const auto& c : cases) {
    Station s;
    s.txrx.transmitting = 1;  // the generator sounds only while transmitting
    HeadlessUi ui;
    s.options.textColour = c.textColour;
    s.callMode.soundOn = c.soundOn;
    s.transmit_type(c.text);
    ui.paneText[Pane::Transmit] = c.text;
    std::vector<float> buf(2 * 64);
    for (int b = 0; b < 400; ++b) s.output_callback(buf.data(), 64);
    s.process_audio_events();
    s.ui().deliver(ui);
    EXPECT_EQ(ui.text(Pane::Receive), c.echoed) << c.text;
    EXPECT_EQ(ui.text(Pane::Transmit), "") << c.text;
    EXPECT_EQ(ui.count(UiRequest::TransmitRemoveFirst), static_cast<int>(c.text.size()));
    for (const auto& run : ui.paneRuns[Pane::Receive]) EXPECT_EQ(run.colour, c.colour) << c.text;
    EXPECT_EQ(s.transmitQueue.pending_removals(), static_cast<int>(c.text.size()));
  }
}

TEST(ToneGenerator, SpeedChangeStretchesTheSymbolOnTheAir) {
  Station s;
  s.txrx.transmitting = 1;
  s.transmit_type("ab");
  std::vector<float> frame(2);
  int frames = 0;
  // Run into the first character's tone, then switch to 2 baud.
  while (s.transmit_text().size() == 2) {
    s.output_callback(frame.data(), 1);
    ++frames;
  }
  for (int i = 0; i < 1000; ++i) s.output_callback(frame.data(), 1);
  s.command(kCmdSpeed2);
  // Frames of "a": the one that took it, the 1000 above, and those counted
  // below except the last, which takes "b".
  int stretched = 1 + 1000 - 1;
  while (s.transmit_text().size() == 1) {
    s.output_callback(frame.data(), 1);
    ++stretched;
  }
  // "a" was taken in frame 2048; its symbol ends by the new threshold, after
  // 6144 + 1 samples.
  EXPECT_EQ(frames, 2049);
  EXPECT_EQ(stretched, 6145);
}

TEST(ToneGenerator, TextTypedDuringTransmissionQueuesBehind) {
  Station s;
  s.txrx.transmitting = 1;
  HeadlessUi ui;
  s.transmit_type("ab");
  std::vector<float> buf(2 * 64);
  for (int b = 0; b < 40; ++b) s.output_callback(buf.data(), 64);  // "a" taken
  s.transmit_type("c");
  EXPECT_EQ(s.transmit_text(), "bc");
  // The widget still shows "abc" because it has not applied the removal: an
  // operator edit at widget position 3 (the end) lands at the queue's end.
  s.transmit_edit(3, 0, "d");
  EXPECT_EQ(s.transmit_text(), "bcd");
  s.transmit_removal_applied();
  s.transmit_edit(0, 1, "B");  // replace the widget's first character
  EXPECT_EQ(s.transmit_text(), "Bcd");
}

}  // namespace
}  // namespace quorvel
