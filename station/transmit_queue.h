// TransmitQueue: the text of the TransmitPane, owned by the core, and its
// hand-over to the tone generator.
//
// The output audio thread takes characters from the front without any lock:
// every edit publishes the first kWindow characters of the text into one of
// two fixed buffers and switches to it with one atomic word, which also
// counts the characters taken from that buffer since. Taking a character
// advances the count; an edit made at the same moment sees the count move
// and is made again on the text that is left.
//
// Every other thread (the window's, and tests standing in for it) edits the
// text under a lock of its own, which the audio threads never take; nothing
// that allocates is done while the taker could need that lock, because the
// taker needs none. What was taken is reported on the editing side: each
// taken character, in order, goes to the report function given at
// construction before anything an edit requests after it (the TransmitPane's
// mirror removal and the echo are requested there).
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

#include "common/relaxed.h"

namespace quorvel {

class TransmitQueue {
 public:
  // Characters of the text the taker can reach between two edits (a few
  // minutes of sending at the fastest speed); the window side republishes
  // long before they run out.
  static constexpr std::uint32_t kWindow = 4096;
  static constexpr int kEmpty = -1;         // every character was taken
  static constexpr int kNotPublished = -2;  // text waits beyond the window

  using Report = std::function<void(char taken)>;
  explicit TransmitQueue(Report report);
  TransmitQueue(const TransmitQueue&) = delete;
  TransmitQueue& operator=(const TransmitQueue&) = delete;

  // ---- output audio thread: no lock, no allocation ----
  // The first character (0..255), kEmpty or kNotPublished.
  int take() noexcept;

  // ---- every other thread ----
  // Changes the text not taken yet: `change(text, pending)` edits `text`,
  // given the removals the widget has not applied yet (`pending`), and
  // returns a value; then `after(value)` runs once, after the characters
  // taken before the edit were reported and before anything else is. The
  // change may run more than once (when a character is taken meanwhile) and
  // so only edits its text.
  template <class Change, class After>
  void edit(Change&& change, After&& after) {
    std::lock_guard lock(mutex_);
    for (;;) {
      const std::uint64_t c = control_.load(std::memory_order_acquire);
      const std::uint32_t taken = count_of(c);
      scratch_.assign(text_, taken);
      auto value = change(scratch_, pending_locked(taken));
      if (switch_to(c, scratch_)) {
        report_locked(taken);
        text_.swap(scratch_);
        reported_ = 0;
        after(value);
        return;
      }
    }
  }
  // Reports what was taken since the last report; republishes when the
  // taker is running short of published text.
  void collect();
  // The text not taken yet.
  std::string text();
  bool empty();
  // Removals reported (or still to be) that the widget has not applied.
  int pending_removals();
  // The widget applied one removal.
  void removal_applied();
  // The widget is rebuilt: `rebuild(shown)` gets the text it must show now
  // and returns whether it rebuilt it; if so no removal is pending after it
  // (those still to be reported apply to that text). Runs under the queue's
  // lock, so that no edit comes between.
  void rebuild_mirror(const std::function<bool(std::string_view shown)>& rebuild);

  // The widget's caret (-1: at the end), where the station inserts the QTC
  // and QTH texts and the alert acknowledgement.
  Relaxed<int> caret{-1};

 private:
  struct Published {
    std::array<std::atomic<char>, kWindow> chars{};
    std::atomic<std::uint32_t> length{0};
    std::atomic<bool> complete{true};
  };
  static std::uint32_t epoch_of(std::uint64_t c) { return static_cast<std::uint32_t>(c >> 32); }
  static std::uint32_t count_of(std::uint64_t c) { return static_cast<std::uint32_t>(c); }
  // Publishes `text` in the buffer the taker is not on and switches to it,
  // when the control word still reads `expected`.
  bool switch_to(std::uint64_t expected, const std::string& text);
  void report_locked(std::uint32_t taken);
  int pending_locked(std::uint32_t taken) const;

  // The control word: the published buffer's number (upper half) and how
  // many of its characters were taken (lower half).
  std::atomic<std::uint64_t> control_{0};
  std::array<Published, 2> published_;

  std::mutex mutex_;
  Report report_;
  std::string text_;      // what the current buffer was published from
  std::string scratch_;   // the next text, made outside the taker's way
  std::uint32_t reported_ = 0;  // characters of text_ reported as taken
  std::uint64_t posted_ = 0;    // removals reported
  std::uint64_t applied_ = 0;   // removals the widget applied
};

}  // namespace quorvel
