// SpscRing: a fixed ring between exactly one producing thread and one
// consuming thread. Neither side takes a lock, allocates or waits: a push
// into a full ring is refused (the caller counts it), a pop from an empty
// ring returns nothing. Storage lives in the object itself.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <optional>

namespace quorvel {

template <typename T, std::size_t Capacity>
class SpscRing {
  static_assert(Capacity > 0 && (Capacity & (Capacity - 1)) == 0, "the capacity is a power of two");

 public:
  // Producer thread. False when the ring is full (nothing is stored).
  bool push(const T& value) {
    const std::size_t head = head_.load(std::memory_order_relaxed);
    if (head - tail_.load(std::memory_order_acquire) == Capacity) return false;
    slots_[head & (Capacity - 1)] = value;
    head_.store(head + 1, std::memory_order_release);
    return true;
  }

  // Consumer thread. The oldest value, or nothing when the ring is empty.
  std::optional<T> pop() {
    const std::size_t tail = tail_.load(std::memory_order_relaxed);
    if (head_.load(std::memory_order_acquire) == tail) return std::nullopt;
    T value = slots_[tail & (Capacity - 1)];
    tail_.store(tail + 1, std::memory_order_release);
    return value;
  }

  // Either thread; exact only on the consumer's side.
  bool empty() const { return head_.load(std::memory_order_acquire) == tail_.load(std::memory_order_acquire); }

 private:
  std::array<T, Capacity> slots_{};
  // Apart, so that the two threads do not share a cache line for them.
  alignas(64) std::atomic<std::size_t> head_{0};
  alignas(64) std::atomic<std::size_t> tail_{0};
};

}  // namespace quorvel
