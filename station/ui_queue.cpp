/*
 * Queues window requests as fixed-size events in one ring and their texts in a separate byte ring,
 * both guarded by one mutex, so any thread can queue a request without allocating. Each request
 * method packs its arguments into an Event and calls push, which drops and counts the request when
 * either ring lacks room. On the window thread, deliver pops events in order and copies each text
 * out, and replay calls the matching StationUi method with them.
 */
#include "station/ui_queue.h"

namespace quorvel {

UiQueue::UiQueue(std::size_t eventCapacity, std::size_t textCapacity)
    : events_(eventCapacity), text_(textCapacity) {
  // Texts up to 4096 bytes are copied out without growing the string; longer ones make it grow on
  // the window thread.
  scratch_.reserve(4096);
}

bool UiQueue::empty() const {
  std::lock_guard lock(mutex_);
  return eventCount_ == 0;
}

void UiQueue::clear() {
  std::lock_guard lock(mutex_);
  // The dropped counter is not reset: it counts over the queue's whole life.
  eventHead_ = eventCount_ = 0;
  textHead_ = textTail_ = textUsed_ = 0;
}

void UiQueue::push(Event e, std::string_view text, std::string_view text2) {
  const std::size_t len = text.size() + text2.size();
  std::lock_guard lock(mutex_);
  // A text longer than the whole byte ring could never fit, so it is dropped at once, as is any
  // request when the event ring is full.
  if (eventCount_ == events_.size() || len > text_.size()) {
    dropped_.fetch_add(1, std::memory_order_relaxed);
    return;
  }
  // Each text is stored in one contiguous piece, so a text that does not fit before the end of the
  // ring may start again at 0.
  std::size_t offset = textTail_, skip = 0;
  if (len > 0) {
    const std::size_t cap = text_.size();
    // With no text stored, the ring rewinds to 0, so a text has the whole capacity in one piece.
    if (textUsed_ == 0) textHead_ = textTail_ = offset = 0;
    if (textUsed_ == cap) {
      dropped_.fetch_add(1, std::memory_order_relaxed);
      return;
    }
    // With tail at or past head, free space is [tail, cap) and [0, head). For example, with cap
    // 100, head 80, tail 90 and len 20: only 10 bytes are left at the end, so skip = 10, offset =
    // 0, tail becomes 20 and used grows by 30.
    if (textTail_ >= textHead_) {
      if (len <= cap - textTail_) {
        offset = textTail_;
      } else if (len <= textHead_) {
        skip = cap - textTail_;
        offset = 0;
      } else {
        dropped_.fetch_add(1, std::memory_order_relaxed);
        return;
      }
    } else if (len > textHead_ - textTail_) {
      dropped_.fetch_add(1, std::memory_order_relaxed);
      return;
    }
    text.copy(text_.data() + offset, text.size());
    text2.copy(text_.data() + offset + text.size(), text2.size());
    textTail_ = offset + len;
    // The skipped bytes count as used until this text is delivered, which returns them along with
    // the text.
    textUsed_ += skip + len;
  }
  e.textOffset = static_cast<std::uint32_t>(offset);
  e.textLength = static_cast<std::uint32_t>(len);
  e.textSkip = static_cast<std::uint32_t>(skip);
  events_[(eventHead_ + eventCount_) % events_.size()] = e;
  ++eventCount_;
}

std::size_t UiQueue::deliver(StationUi& ui) {
  std::size_t delivered = 0;
  for (;;) {
    Event e;
    {
      std::lock_guard lock(mutex_);
      if (eventCount_ == 0) break;
      e = events_[eventHead_];
      eventHead_ = (eventHead_ + 1) % events_.size();
      --eventCount_;
      // The text is copied out under the lock because, once the lock is released, a push may reuse
      // its bytes in the ring.
      scratch_.assign(text_.data() + (e.textLength ? e.textOffset : 0), e.textLength);
      if (e.textLength > 0) {
        // Texts leave in the order they went in, so head moves to the end of this text; events
        // without text leave the byte ring untouched.
        textHead_ = e.textOffset + e.textLength;
        textUsed_ -= e.textSkip + e.textLength;
      }
    }
    // The window is called with the lock released, so other threads can keep pushing while it
    // works and a request that queues further requests does not deadlock.
    replay(e, scratch_, ui);
    ++delivered;
  }
  return delivered;
}

void UiQueue::replay(const Event& e, std::string_view text, StationUi& ui) const {
  const auto pane = static_cast<Pane>(e.small);
  switch (e.kind) {
    case Kind::PaneAppend: ui.pane_append(pane, static_cast<Rgb>(e.b), text); break;
    case Kind::PaneSetColour: ui.pane_set_colour(pane, static_cast<Rgb>(e.b)); break;
    case Kind::PaneSetText: ui.pane_set_text(pane, text); break;
    case Kind::TransmitRemoveFirst: ui.transmit_remove_first(); break;
    case Kind::TransmitEdit: ui.transmit_edit(e.a, e.b, text, e.small != 0); break;
    case Kind::FocusTransmit: ui.focus_transmit_pane(); break;
    case Kind::ShowPicture: ui.show_picture(e.a, static_cast<Picture>(e.small)); break;
    case Kind::MenuCheck: ui.set_menu_check(e.a, e.small != 0); break;
    case Kind::SetTitle: ui.set_title(text); break;
    case Kind::PostClick: ui.post_click(e.a); break;
    case Kind::StartTimer: ui.start_timer(static_cast<Timer>(e.small), e.a); break;
    case Kind::StopTimer: ui.stop_timer(static_cast<Timer>(e.small)); break;
    case Kind::MessageBox:
      // b holds the caption's length: push stored caption and text back to back, and they are
      // split again here.
      ui.message_box(text.substr(0, static_cast<std::size_t>(e.b)), text.substr(static_cast<std::size_t>(e.b)),
                     static_cast<MessageIcon>(e.small));
      break;
    case Kind::OpenDocument: ui.open_document(text); break;
    case Kind::Beep: ui.beep(e.a, e.b); break;
    case Kind::ShowAlert: ui.show_alert(e.a, text); break;
    case Kind::CallModeLayout: ui.set_callmode_layout(e.small != 0); break;
    case Kind::HeardListAdd: ui.heard_list_add(text); break;
    case Kind::HeardListDelete: ui.heard_list_delete(e.a); break;
    case Kind::MouseMove: ui.mouse_move(); break;
    case Kind::Quit: ui.quit(e.a); break;
  }
}

namespace {
constexpr std::uint8_t u8(Pane p) { return static_cast<std::uint8_t>(p); }
}  // namespace

void UiQueue::pane_append(Pane pane, Rgb colour, std::string_view text) {
  push({Kind::PaneAppend, u8(pane), 0, static_cast<std::int32_t>(colour), 0, 0, 0}, text);
}
void UiQueue::pane_set_colour(Pane pane, Rgb colour) {
  push({Kind::PaneSetColour, u8(pane), 0, static_cast<std::int32_t>(colour), 0, 0, 0});
}
void UiQueue::pane_set_text(Pane pane, std::string_view text) {
  push({Kind::PaneSetText, u8(pane), 0, 0, 0, 0, 0}, text);
}
void UiQueue::transmit_remove_first() { push({Kind::TransmitRemoveFirst, 0, 0, 0, 0, 0, 0}); }
void UiQueue::transmit_edit(int position, int length, std::string_view text, bool caretToEnd) {
  // Event fields in order: kind, small, a, b, then the text fields that push fills in; here small
  // is the caret flag, a the position and b the length.
  push({Kind::TransmitEdit, static_cast<std::uint8_t>(caretToEnd), position, length, 0, 0, 0}, text);
}
void UiQueue::focus_transmit_pane() { push({Kind::FocusTransmit, 0, 0, 0, 0, 0, 0}); }
void UiQueue::show_picture(int buttonCommand, Picture picture) {
  push({Kind::ShowPicture, static_cast<std::uint8_t>(picture), buttonCommand, 0, 0, 0, 0});
}
void UiQueue::set_menu_check(int command, bool checked) {
  push({Kind::MenuCheck, static_cast<std::uint8_t>(checked), command, 0, 0, 0, 0});
}
void UiQueue::set_title(std::string_view title) { push({Kind::SetTitle, 0, 0, 0, 0, 0, 0}, title); }
void UiQueue::post_click(int command) { push({Kind::PostClick, 0, command, 0, 0, 0, 0}); }
void UiQueue::start_timer(Timer timer, int periodMs) {
  push({Kind::StartTimer, static_cast<std::uint8_t>(timer), periodMs, 0, 0, 0, 0});
}
void UiQueue::stop_timer(Timer timer) { push({Kind::StopTimer, static_cast<std::uint8_t>(timer), 0, 0, 0, 0, 0}); }
void UiQueue::message_box(std::string_view caption, std::string_view text, MessageIcon icon) {
  // Both strings go in as one stored text; b records where the caption ends.
  push({Kind::MessageBox, static_cast<std::uint8_t>(icon), 0, static_cast<std::int32_t>(caption.size()), 0, 0, 0},
       caption, text);
}
void UiQueue::open_document(std::string_view path) { push({Kind::OpenDocument, 0, 0, 0, 0, 0, 0}, path); }
void UiQueue::beep(int frequencyHz, int durationMs) { push({Kind::Beep, 0, frequencyHz, durationMs, 0, 0, 0}); }
void UiQueue::show_alert(int alertId, std::string_view text) { push({Kind::ShowAlert, 0, alertId, 0, 0, 0, 0}, text); }
void UiQueue::set_callmode_layout(bool on) {
  push({Kind::CallModeLayout, static_cast<std::uint8_t>(on), 0, 0, 0, 0, 0});
}
void UiQueue::heard_list_add(std::string_view entry) { push({Kind::HeardListAdd, 0, 0, 0, 0, 0, 0}, entry); }
void UiQueue::heard_list_delete(int index) { push({Kind::HeardListDelete, 0, index, 0, 0, 0, 0}); }
void UiQueue::mouse_move() { push({Kind::MouseMove, 0, 0, 0, 0, 0, 0}); }
void UiQueue::quit(int exitCode) { push({Kind::Quit, 0, exitCode, 0, 0, 0, 0}); }

}  // namespace quorvel
