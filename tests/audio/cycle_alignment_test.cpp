// Keeping the live streams on the sound server's cycle clock when callbacks
// miss cycles or run late.

#include "audio/cycle_alignment.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "tools/decode.h"
#include "tools/encode.h"

namespace quorvel {
namespace {

constexpr unsigned long kFrames = 64;

// The clock each callback read, as steps from the previous callback's.
std::vector<std::uint32_t> clock_from_steps(std::uint32_t first, const std::vector<int>& steps) {
  std::vector<std::uint32_t> starts{first};
  for (int s : steps) starts.push_back(starts.back() + static_cast<std::uint32_t>(s));
  return starts;
}

TEST(CycleAlignment, TheTransmitterSkipsWhatWasNeverPlayedAndNeverRunsAhead) {
  struct Case {
    const char* what;
    std::uint32_t first;
    std::vector<int> steps;
    std::vector<long> expected;  // per callback
  };
  const long H = OutputAlignment::kHold;
  const Case cases[] = {
      {"every cycle served", 1000, {64, 64, 64}, {0, 0, 0, 0}},
      {"one cycle missed", 1000, {64, 128, 64}, {0, 0, 64, 0}},
      {"three cycles missed", 1000, {256, 64}, {0, 192, 0}},
      {"a late callback and the one after it in the same cycle", 1000, {64, 128, 0, 64}, {0, 0, 64, H, 0}},
      {"a stall longer than bridged is a pause", 1000, {64, 64 * 40, 64}, {0, 0, 0, 0}},
      {"the clock wraps", 0xFFFFFF80u, {64, 128, 64}, {0, 0, 64, 0}},
      // Each late pair holds one block; they never add up to a stopped clock.
      {"late pairs one after the other", 1000, {64, 128, 0, 128, 0, 128, 0, 128, 0, 128, 0, 64},
       {0, 0, 64, H, 64, H, 64, H, 64, H, 64, H, 0}},
      // A few blocks of silence, then straight on, also once the clock moves
      // again (it would have skipped 64 frames).
      {"the clock stops advancing", 1000, {64, 0, 0, 0, 0, 0, 0, 64, 128},
       {0, 0, H, H, H, H, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OutputAlignment align;
    std::vector<long> got;
    for (std::uint32_t start : clock_from_steps(c.first, c.steps)) got.push_back(align.before_block(start, kFrames));
    EXPECT_EQ(got, c.expected);
  }
}

// What the receiving side passed on: -n for n frames of silence, else the
// number of the block.
std::vector<long> run_input(std::uint32_t first, const std::vector<int>& steps, bool flushAtEnd = true) {
  InputAlignment align(kFrames, 1);
  std::vector<long> out;
  std::vector<float> block(kFrames);
  long number = 0;
  auto sink = [&](const float* p, unsigned long n) {
    if (!p) {
      if (!out.empty() && out.back() < 0)
        out.back() -= static_cast<long>(n);
      else
        out.push_back(-static_cast<long>(n));
      return;
    }
    EXPECT_EQ(n, kFrames);
    out.push_back(static_cast<long>(p[0]));
  };
  for (std::uint32_t start : clock_from_steps(first, steps)) {
    std::fill(block.begin(), block.end(), static_cast<float>(number++));
    align.push(start, block.data(), kFrames, sink);
  }
  if (flushAtEnd) align.flush(sink);
  return out;
}

TEST(CycleAlignment, TheReceiverGetsSilenceExactlyWhereFramesWereLost) {
  struct Case {
    const char* what;
    std::vector<int> steps;
    std::vector<long> expected;
  };
  const Case cases[] = {
      {"every cycle served", {64, 64, 64, 64}, {0, 1, 2, 3, 4}},
      {"one cycle missed", {64, 128, 64, 64}, {0, 1, -64, 2, 3, 4}},
      {"two cycles missed", {64, 192, 64, 64}, {0, 1, -128, 2, 3, 4}},
      // Called in the next cycle, then again in it: nothing was missed.
      {"a late callback", {64, 128, 0, 64, 64}, {0, 1, 2, 3, 4, 5}},
      // Three cycles gone, but the callback after them ran late as well.
      {"missed cycles and a late callback", {64, 256, 0, 64, 64}, {0, 1, -128, 2, 3, 4, 5}},
      {"a stall longer than bridged is a pause", {64, 64 * 40, 64, 64}, {0, 1, 2, 3, 4}},
      {"the clock stops advancing", {64, 0, 0, 0, 0, 0}, {0, 1, 2, 3, 4, 5, 6}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(run_input(5000, c.steps), c.expected);
    EXPECT_EQ(run_input(0xFFFFFFC0u, c.steps), c.expected) << "across the clock's wrap";
  }
  // Blocks come out two callbacks late; a stop passes what is held.
  EXPECT_EQ(run_input(5000, {64, 64, 64}, false), (std::vector<long>{0, 1}));
}

// A JACK graph of two clients, transmitter before receiver, that sometimes
// misses a callback or runs one late, carrying a modem signal from the tone
// generator to the receiver; returns what the receiver heard.
enum class Event { None, TxMissed, RxMissed, TxLate, RxLate };

std::vector<float> through_the_graph(const std::vector<float>& signal, const std::vector<Event>& events, bool aligned) {
  OutputAlignment txAlign;
  InputAlignment rxAlign(kFrames, 1);
  std::vector<float> heard;
  std::size_t generated = 0;  // frames the tone generator has made
  auto generate = [&](float* out, unsigned long n) {
    for (unsigned long i = 0; i < n; ++i, ++generated) out[i] = generated < signal.size() ? signal[generated] : 0.0f;
  };
  auto sink = [&](const float* p, unsigned long n) {
    if (p)
      heard.insert(heard.end(), p, p + n);
    else
      heard.insert(heard.end(), n, 0.0f);
  };
  std::vector<float> port(kFrames, 0.0f), spare(kFrames);
  auto transmit = [&](std::uint32_t start) {
    if (!aligned) return generate(port.data(), kFrames);
    const long skip = txAlign.before_block(start, kFrames);
    if (skip == OutputAlignment::kHold) return std::fill(port.begin(), port.end(), 0.0f);
    for (long left = skip; left > 0; left -= static_cast<long>(kFrames))
      generate(spare.data(), std::min<unsigned long>(kFrames, static_cast<unsigned long>(left)));
    generate(port.data(), kFrames);
  };
  auto receive = [&](std::uint32_t start) {
    if (aligned)
      rxAlign.push(start, port.data(), kFrames, sink);
    else
      sink(port.data(), kFrames);
  };
  for (std::size_t c = 0; c < events.size(); ++c) {
    const std::uint32_t start = static_cast<std::uint32_t>(c * kFrames);
    const Event e = events[c];
    // A late callback runs in the next cycle and reads that cycle's start;
    // the callback of that cycle follows it at once.
    if (e != Event::TxMissed) transmit(e == Event::TxLate ? start + kFrames : start);
    if (e != Event::RxMissed) receive(e == Event::RxLate ? start + kFrames : start);
  }
  rxAlign.flush(sink);
  return heard;
}

TEST(CycleAlignment, TextCrossesAGraphThatMissesCyclesExactly) {
  std::string text;
  const char* words[] = {"cq", "de", "quorvel", "test", "the", "quick", "brown", "fox", "qth", "rig", "599", "73"};
  for (int i = 0; text.size() < 500; ++i) text += std::string(words[i * 7 % 12]) + " ";
  const std::vector<float> signal = encode_samples(text, 1.0f);
  // About one event every 60 cycles, of each kind alike: far more than a
  // busy machine shows, so that the unaligned graph surely garbles.
  std::mt19937 rng(7);
  std::vector<Event> events(signal.size() / kFrames + 400, Event::None);
  for (std::size_t c = 200; c + 2 < events.size(); c += 30 + rng() % 60)
    events[c] = static_cast<Event>(1 + rng() % 4);
  auto heard_text = [&](bool aligned) {
    const std::vector<float> heard = through_the_graph(signal, events, aligned);
    return decoded_text(decode_samples(heard, DecodeOptions{}), false);
  };
  const std::string sent = text.substr(0, text.size() - 1);
  EXPECT_NE(heard_text(true).find(sent), std::string::npos) << "the text should arrive exactly";
  EXPECT_EQ(heard_text(false).find(sent), std::string::npos) << "without the alignment the same graph garbles it";
}

}  // namespace
}  // namespace quorvel

namespace quorvel {
namespace {

// The clock is kept while each callback serves one cycle (now and then a
// late pair, a missed cycle), and dropped for good when the callbacks cut
// the server's cycles into pieces (PipeWire's JACK running larger cycles
// than its clock client was told).
TEST(CycleAlignment, TheClockIsDroppedWhenItsReadingsDoNotFollowTheCallbacks) {
  struct Case {
    const char* what;
    std::vector<std::uint32_t> steps;  // the start's advance before each callback, repeated
    bool trusted;
  };
  const Case cases[] = {
      {"one callback per cycle", {64}, true},
      {"a late pair and a missed cycle now and then", {64, 64, 64, 128, 0, 64, 64, 64, 64, 64, 192, 64, 64, 64, 64, 64}, true},
      {"two callbacks per cycle", {0, 128}, false},
      {"three callbacks per cycle", {0, 0, 192}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CycleClockTrust trust;
    std::uint32_t start = 4000000000u;  // the frame clock wraps on the way
    bool trusted = true;
    for (int i = 0; i < 10 * CycleClockTrust::kWindow; ++i) {
      start += c.steps[static_cast<std::size_t>(i) % c.steps.size()];
      const bool now = trust.observe(start);
      if (!trusted) {
        EXPECT_FALSE(now) << "a dropped clock stays dropped";
      }
      trusted = now;
    }
    EXPECT_EQ(trusted, c.trusted);
    EXPECT_EQ(trust.dropped(), !c.trusted);
  }
}

}  // namespace
}  // namespace quorvel
