#include "station/transmit_queue.h"

#include <algorithm>

namespace quorvel {

TransmitQueue::TransmitQueue(Report report) : report_(std::move(report)) {}

int TransmitQueue::take() noexcept {
  std::uint64_t c = control_.load(std::memory_order_acquire);
  for (;;) {
    const Published& p = published_[epoch_of(c) & 1];
    const std::uint32_t taken = count_of(c);
    if (taken >= p.length.load(std::memory_order_relaxed))
      return p.complete.load(std::memory_order_relaxed) ? kEmpty : kNotPublished;
    const char ch = p.chars[taken].load(std::memory_order_relaxed);
    // Fails only when an edit switched buffers meanwhile: then the character
    // read above may belong to a rewritten buffer, and the new one is read.
    if (control_.compare_exchange_weak(c, c + 1, std::memory_order_acq_rel, std::memory_order_acquire))
      return static_cast<unsigned char>(ch);
  }
}

bool TransmitQueue::switch_to(std::uint64_t expected, const std::string& text) {
  const std::uint32_t next = epoch_of(expected) + 1;
  // The taker reads this buffer only with a control word that is out of
  // date, and then its exchange fails: what it reads here is never used.
  Published& p = published_[next & 1];
  const auto n = static_cast<std::uint32_t>(std::min<std::size_t>(text.size(), kWindow));
  for (std::uint32_t i = 0; i < n; ++i) p.chars[i].store(text[i], std::memory_order_relaxed);
  p.length.store(n, std::memory_order_relaxed);
  p.complete.store(n == text.size(), std::memory_order_relaxed);
  std::uint64_t c = expected;
  return control_.compare_exchange_strong(c, std::uint64_t{next} << 32, std::memory_order_acq_rel,
                                          std::memory_order_acquire);
}

void TransmitQueue::report_locked(std::uint32_t taken) {
  for (; reported_ < taken; ++reported_) {
    ++posted_;
    if (report_) report_(text_[reported_]);
  }
}

int TransmitQueue::pending_locked(std::uint32_t taken) const {
  return static_cast<int>(posted_ - applied_) + static_cast<int>(taken - reported_);
}

void TransmitQueue::collect() {
  bool running_short = false;
  {
    std::lock_guard lock(mutex_);
    const std::uint64_t c = control_.load(std::memory_order_acquire);
    report_locked(count_of(c));
    const Published& p = published_[epoch_of(c) & 1];
    running_short = !p.complete.load(std::memory_order_relaxed) && count_of(c) > kWindow / 2;
  }
  if (running_short) edit([](std::string&, int) { return 0; }, [](int) {});
}

std::string TransmitQueue::text() {
  std::lock_guard lock(mutex_);
  return text_.substr(count_of(control_.load(std::memory_order_acquire)));
}

bool TransmitQueue::empty() {
  std::lock_guard lock(mutex_);
  return text_.size() <= count_of(control_.load(std::memory_order_acquire));
}

int TransmitQueue::pending_removals() {
  std::lock_guard lock(mutex_);
  return pending_locked(count_of(control_.load(std::memory_order_acquire)));
}

void TransmitQueue::removal_applied() {
  std::lock_guard lock(mutex_);
  if (applied_ < posted_) ++applied_;
}

void TransmitQueue::rebuild_mirror(const std::function<bool(std::string_view shown)>& rebuild) {
  std::lock_guard lock(mutex_);
  // Characters taken but not reported yet stay in what the widget shows:
  // their removals, reported later, apply to it.
  if (rebuild(std::string_view(text_).substr(reported_))) applied_ = posted_;
}

}  // namespace quorvel
