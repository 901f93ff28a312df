// The receive step runs on the input audio thread: ordinary characters must
// not allocate. Counts every allocation made while `counting` is set.
#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include "callmode_fixture.h"

namespace {
std::atomic<bool> counting{false};
std::atomic<long> allocations{0};
}  // namespace

// The replacement pair below allocates with malloc and frees with free.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size) {
  if (counting.load(std::memory_order_relaxed)) allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace quorvel::testing_cm {
namespace {

TEST_F(CallModeTest, ReceiveStepAllocatesNothingPerCharacter) {
  const std::string text = "ordinary text: no header here, b1 and cqcqcq mentioned\n";
  b.feed(" \na1:" + call_check_text("a1"));  // a sentence is open
  ASSERT_TRUE(b.station.callMode.headerOpen);
  allocations = 0;
  counting = true;
  for (int round = 0; round < 50; ++round)
    for (unsigned char c : text) on_received_char(b.station, c);
  b.station.command(kCmdCallMode);  // Sleep: capture without a header
  for (unsigned char c : text) on_received_char(b.station, c);
  counting = false;
  EXPECT_EQ(allocations.load(), 0);
  EXPECT_GT(b.station.callMode.sentenceLength, 50 * static_cast<int>(text.size()));
}

}  // namespace
}  // namespace quorvel::testing_cm
