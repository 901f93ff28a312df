// Relaxed<T>: a word shared between threads where every reader is content
// with the previous or the current value (option flags, levels, the speed).
// Plain reads and assignments are relaxed atomic operations, so the code
// reads like the single-threaded record it stands for.
#pragma once

#include <atomic>
#include <concepts>

namespace quorvel {

template <class T>
class Relaxed {
 public:
  constexpr Relaxed() noexcept = default;
  constexpr Relaxed(T value) noexcept : v_(value) {}  // NOLINT: a record field's initial value
  Relaxed(const Relaxed&) = delete;
  Relaxed& operator=(const Relaxed&) = delete;

  T load(std::memory_order order = std::memory_order_relaxed) const noexcept { return v_.load(order); }
  void store(T value, std::memory_order order = std::memory_order_relaxed) noexcept { v_.store(value, order); }
  T exchange(T value) noexcept { return v_.exchange(value, std::memory_order_relaxed); }
  operator T() const noexcept { return load(); }  // NOLINT: reads like the plain field
  Relaxed& operator=(T value) noexcept {
    store(value);
    return *this;
  }
  T fetch_add(T value, std::memory_order order = std::memory_order_relaxed) noexcept requires std::integral<T> {
    return v_.fetch_add(value, order);
  }
  T fetch_sub(T value, std::memory_order order = std::memory_order_relaxed) noexcept requires std::integral<T> {
    return v_.fetch_sub(value, order);
  }

 private:
  std::atomic<T> v_{};
};

}  // namespace quorvel
