// The transmit queue's hand-over between the tone generator, which takes
// characters without a lock, and the window side, which edits the text and
// reports what was taken.
#include "station/transmit_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

namespace quorvel {
namespace {

void append(TransmitQueue& q, std::string_view text) {
  q.edit(
      [&](std::string& t, int) {
        t.append(text);
        return 0;
      },
      [](int) {});
}

// Takes everything published so far.
std::string take_all(TransmitQueue& q) {
  std::string taken;
  for (int c; (c = q.take()) >= 0;) taken.push_back(static_cast<char>(c));
  return taken;
}

TEST(TransmitQueue, TakenCharactersAreReportedOnceInOrderBeforeTheNextEditsMirror) {
  std::string log;
  TransmitQueue q([&](char c) { log += std::string("-") + c; });
  EXPECT_EQ(q.take(), TransmitQueue::kEmpty);
  append(q, "abc");
  EXPECT_EQ(q.take(), 'a');
  EXPECT_EQ(q.take(), 'b');
  EXPECT_EQ(q.text(), "c");
  EXPECT_EQ(q.pending_removals(), 2) << "taken, not reported yet, counts as pending";
  // An edit at widget position 2 (the widget still shows "abc"): lands
  // before "c"; its mirror follows the two removals.
  q.edit(
      [&](std::string& t, int pending) {
        t.insert(static_cast<std::size_t>(2 - pending), "X");
        return 2 - pending;
      },
      [&](int at) { log += "+" + std::to_string(at); });
  EXPECT_EQ(log, "-a-b+0");
  EXPECT_EQ(q.text(), "Xc");
  q.collect();
  EXPECT_EQ(log, "-a-b+0") << "nothing is reported twice";
  q.removal_applied();
  q.removal_applied();
  q.removal_applied();  // one more than reported: ignored
  EXPECT_EQ(q.pending_removals(), 0);
  EXPECT_EQ(take_all(q), "Xc");
  EXPECT_EQ(q.take(), TransmitQueue::kEmpty);
  EXPECT_TRUE(q.empty());
  q.collect();
  EXPECT_EQ(log, "-a-b+0-X-c");
}

TEST(TransmitQueue, TextBeyondThePublishedWindowIsPublishedWhenTheTakerRunsShort) {
  std::string reported;
  TransmitQueue q([&](char c) { reported.push_back(c); });
  std::string text;
  for (std::size_t i = 0; text.size() < 3 * TransmitQueue::kWindow; ++i) text += std::to_string(i) + " ";
  append(q, text);
  std::string taken = take_all(q);
  EXPECT_EQ(taken.size(), TransmitQueue::kWindow);
  EXPECT_EQ(q.take(), TransmitQueue::kNotPublished) << "more text waits: not the end";
  while (taken.size() < text.size()) {
    q.collect();  // reports, and publishes the next part
    const std::string more = take_all(q);
    ASSERT_FALSE(more.empty());
    taken += more;
  }
  EXPECT_EQ(taken, text);
  EXPECT_EQ(q.take(), TransmitQueue::kEmpty);
  q.collect();
  EXPECT_EQ(reported, text);
}

// A taker on its own thread, as the output callback, against edits at the
// front and the end of the text from another: no character is lost, sent
// twice or sent after an edit removed it, and the reports match the taking.
TEST(TransmitQueue, ConcurrentTakingAndEditingLosesAndRepeatsNothing) {
  std::string reported;
  TransmitQueue q([&](char c) { reported.push_back(c); });
  constexpr int kChunks = 4000;
  std::atomic<bool> done{false}, finished{false};
  std::string taken;
  std::thread taker([&] {
    while (!done.load() || !q.empty()) {
      const int c = q.take();
      if (c >= 0) taken.push_back(static_cast<char>(c));
      else std::this_thread::yield();
    }
    finished = true;
  });
  // Each chunk is "<n>;" preceded by a '#' that the editor deletes again when
  // it is still at the front: a '#' may be sent, but never after its chunk.
  std::string expected_digits;
  for (int i = 0; i < kChunks; ++i) {
    const std::string chunk = std::to_string(i) + ";";
    expected_digits += chunk;
    append(q, "#" + chunk);
    q.edit(
        [](std::string& t, int) {
          if (!t.empty() && t.front() == '#') t.erase(0, 1);
          return 0;
        },
        [](int) {});
    if (i % 64 == 0) q.collect();
  }
  done = true;
  // The window side goes on publishing while the taker works through the
  // rest (a slow taker may have more than the published window left).
  while (!finished.load()) {
    q.collect();
    std::this_thread::yield();
  }
  taker.join();
  q.collect();
  std::string digits;
  for (char c : taken)
    if (c != '#') digits.push_back(c);
  EXPECT_EQ(digits, expected_digits);
  EXPECT_EQ(reported, taken);
  EXPECT_EQ(q.text(), "");
}

}  // namespace
}  // namespace quorvel
