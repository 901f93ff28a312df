/*
 * Turns each StationUi request of the core into a fixed-size Event in one ring, with its text in a
 * second byte ring, both under one mutex. On the window thread, deliver takes them out in order
 * and replay calls the real StationUi. Requests that only paint may be dropped when room runs
 * short, which keeps room for requests that change state. If even one of those cannot be stored,
 * everything is refused until take_resync hands over the snapshot that note_state keeps. Clicks
 * have their own ring and timers a table; an eventfd wakes the driver.
 */
#include "common/ui_queue.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "common/clock.h"
#include "common/commands.h"

namespace quorvel {

namespace {

// Room kept for requests that change state.
constexpr std::size_t kReserveEvents = 1024;
constexpr std::size_t kReserveText = 64 * 1024;

constexpr std::uint8_t u8(Pane p) { return static_cast<std::uint8_t>(p); }

// Used only when the click ring is full, to tell a harmless repeat from a lost click.
bool switching_click(int command) { return command == kCmdTx || command == kCmdRx || command == kCmdPause; }

// Truncates to 31 bytes and always ends with a zero byte.
void copy_text(std::array<char, 32>& to, std::string_view from) {
  const std::size_t n = std::min(from.size(), to.size() - 1);
  std::memcpy(to.data(), from.data(), n);
  to[n] = 0;
}

}  // namespace

// If eventfd fails, wakeFd_ stays negative and wake and reset_wake do nothing. The reserve spares
// deliver from growing scratch_ for texts of up to 4096 bytes.
UiQueue::UiQueue(Clock& clock, std::size_t eventCapacity, std::size_t textCapacity)
    : clock_(clock), events_(eventCapacity), text_(textCapacity) {
  scratch_.reserve(4096);
  wakeFd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
}

UiQueue::~UiQueue() {
  if (wakeFd_ >= 0) ::close(wakeFd_);
}

// Only the kinds listed may be dropped when room is short; losing any other kind switches the
// queue to resync.
bool UiQueue::changes_state(Kind k) {
  switch (k) {
    case Kind::PaneAppend:
    case Kind::PaneSetColour:
    case Kind::MouseMove:
    case Kind::Beep:
    case Kind::TimerStarted:  // the timer table keeps the timers themselves
    case Kind::TimerStopped: return false;
    default: return true;
  }
}

bool UiQueue::empty() const {
  std::lock_guard lock(mutex_);
  return eventCount_ == 0 && clickCount_ == 0;
}

// Empties the event, text and click rings, but keeps the snapshot, the resync flag and the timer
// table.
void UiQueue::clear() {
  std::lock_guard lock(mutex_);
  eventHead_ = eventCount_ = 0;
  textHead_ = textTail_ = textUsed_ = 0;
  clickHead_ = clickCount_ = 0;
}

void UiQueue::wake() {
  // Only the first request since the last reset_wake writes to the descriptor; later ones skip the
  // system call.
  if (wakeFd_ < 0 || wakePending_.exchange(true)) return;
  const std::uint64_t one = 1;
  // A full counter still leaves the descriptor readable; nothing to do.
  [[maybe_unused]] const auto n = ::write(wakeFd_, &one, sizeof one);
}

void UiQueue::reset_wake() {
  // The flag is cleared before the counter is read, so a request pushed after the clear writes
  // again. A wake-up may come twice but is not lost, provided the queue is drained after this
  // call.
  wakePending_.store(false);
  if (wakeFd_ < 0) return;
  std::uint64_t count;
  [[maybe_unused]] const auto n = ::read(wakeFd_, &count, sizeof count);
}

// Stores the event and its text when the ring has room beyond the reserve.
bool UiQueue::store(const Event& event, std::string_view text, std::string_view text2, std::size_t reserveEvents,
                    std::size_t reserveText) {
  Event e = event;
  const std::size_t len = text.size() + text2.size();
  // With a reserve of 0 the ring is used to the last slot. A paint-only request needs more than
  // 1024 slots free.
  if (eventCount_ + reserveEvents >= events_.size()) return false;
  const std::size_t cap = text_.size();
  // Example: with a 100000-byte ring holding 40000 bytes, a 1000-byte append needs 1000 + 65536
  // bytes free and is refused, while a title of the same size fits.
  if (len > 0 && len + reserveText > cap - textUsed_) return false;
  std::size_t offset = textTail_, skip = 0;
  if (len > 0) {
    // An empty ring starts again at 0, so the whole capacity is one stretch.
    if (textUsed_ == 0) textHead_ = textTail_ = offset = 0;
    // Each text stays in one piece. Example: with capacity 100, head 30, tail 90 and 20 bytes to
    // store, the 10 bytes at the end are skipped. The text goes to 0, tail becomes 20 and used
    // grows by 30.
    if (textTail_ >= textHead_) {
      if (len <= cap - textTail_) {
        offset = textTail_;
      } else if (len <= textHead_) {
        skip = cap - textTail_;
        offset = 0;
      } else {
        return false;
      }
    } else if (len > textHead_ - textTail_) {
      return false;
    }
    text.copy(text_.data() + offset, text.size());
    // The second text follows the first directly; message_box uses this to keep the caption and
    // the text together.
    text2.copy(text_.data() + offset + text.size(), text2.size());
    textTail_ = offset + len;
    // The skipped bytes count as used, so deliver frees them together with this text.
    textUsed_ += skip + len;
  }
  e.textOffset = static_cast<std::uint32_t>(offset);
  e.textLength = static_cast<std::uint32_t>(len);
  e.textSkip = static_cast<std::uint32_t>(skip);
  events_[(eventHead_ + eventCount_) % events_.size()] = e;
  ++eventCount_;
  return true;
}

// Keeps what the window must show after this request (caller holds mutex_).
void UiQueue::note_state(const Event& e, std::string_view text) {
  // Runs for every request, whether stored, dropped or refused, so the snapshot follows everything
  // the core asked for.
  FixedState& st = state_;
  switch (e.kind) {
    case Kind::ShowPicture:
      // Pictures are indexed by button command minus kCmdRx, so kCmdTx (309) goes to slot 1.
      // Commands outside the array are not kept.
      if (e.a >= kCmdRx && e.a < kCmdRx + static_cast<int>(st.pictures.size()))
        st.pictures[static_cast<std::size_t>(e.a - kCmdRx)] = static_cast<Picture>(e.small);
      break;
    case Kind::MenuCheck: {
      // Commands are kept in order of first use. Once the array is full, a new command is not
      // recorded.
      auto* end = st.checks.begin() + static_cast<std::ptrdiff_t>(st.checkCount);
      auto* it = std::find_if(st.checks.begin(), end, [&](const auto& c) { return c.first == e.a; });
      if (it != end)
        it->second = e.small != 0;
      else if (st.checkCount < st.checks.size())
        st.checks[st.checkCount++] = {e.a, e.small != 0};
      break;
    }
    case Kind::SetTitle: {
      const std::size_t n = std::min(text.size(), st.title.size() - 1);
      std::memcpy(st.title.data(), text.data(), n);
      st.title[n] = 0;
      break;
    }
    case Kind::CallModeLayout:
      st.callModeLayout = e.small != 0;
      // The window makes a new HeardList with the CallMode layout; its first
      // entry is "allcall".
      st.heardCount = 0;
      if (st.callModeLayout) copy_text(st.heard[st.heardCount++], "allcall");
      break;
    case Kind::HeardListAdd:
      if (st.heardCount < st.heard.size()) copy_text(st.heard[st.heardCount++], text);
      break;
    case Kind::HeardListDelete:
      // An index outside the list is ignored. Later entries move down by one, as in the list
      // itself.
      if (e.a >= 0 && static_cast<std::size_t>(e.a) < st.heardCount) {
        for (std::size_t i = static_cast<std::size_t>(e.a); i + 1 < st.heardCount; ++i) st.heard[i] = st.heard[i + 1];
        --st.heardCount;
      }
      break;
    default: break;
  }
}

void UiQueue::push(Event e, std::string_view text, std::string_view text2) {
  {
    std::lock_guard lock(mutex_);
    note_state(e, text);
    if (lostState_.load()) {
      // Refused until the window has been rebuilt; the state above is kept.
      dropped_.fetch_add(1);
      return;
    }
    const bool essential = changes_state(e.kind);
    // Requests that change state may use the reserve; the others must leave it free.
    if (!store(e, text, text2, essential ? 0 : kReserveEvents, essential ? 0 : kReserveText)) {
      dropped_.fetch_add(1);
      if (!essential) return;
      // A lost state change would leave the window wrong, so from here on every request is refused
      // until take_resync.
      lostState_.store(true);
    }
  }
  // Also reached after a failed state change, so the driver wakes to drain the queue and resync.
  wake();
}

// Reflects only the set_menu_check requests made so far: a command never set reads false, whatever
// the table's start mark says.
bool UiQueue::checked(int command) const {
  std::lock_guard lock(mutex_);
  for (std::size_t i = 0; i < state_.checkCount; ++i)
    if (state_.checks[i].first == command) return state_.checks[i].second;
  return false;
}

std::optional<UiQueue::WindowState> UiQueue::take_resync() {
  std::lock_guard lock(mutex_);
  // Only once every queued event is delivered, so no older request follows the snapshot. Clearing
  // the flag lets pushes through again.
  if (!lostState_.load() || eventCount_ != 0) return std::nullopt;
  WindowState w;
  w.pictures = state_.pictures;
  w.checks.assign(state_.checks.begin(), state_.checks.begin() + static_cast<std::ptrdiff_t>(state_.checkCount));
  w.title = state_.title.data();
  w.callModeLayout = state_.callModeLayout;
  for (std::size_t i = 0; i < state_.heardCount; ++i) w.heardList.emplace_back(state_.heard[i].data());
  lostState_.store(false);
  return w;
}

void UiQueue::post_click(int command) {
  {
    std::lock_guard lock(mutex_);
    if (clickCount_ == clicks_.size()) {
      // A TX, RX or PAUSE click right behind the same one changes nothing.
      const int last = clicks_[(clickHead_ + clickCount_ - 1) % clicks_.size()];
      if (!(switching_click(command) && command == last)) droppedClicks_.fetch_add(1);
      return;
    }
    clicks_[(clickHead_ + clickCount_) % clicks_.size()] = command;
    ++clickCount_;
  }
  wake();
}

std::optional<int> UiQueue::take_click() {
  std::lock_guard lock(mutex_);
  if (clickCount_ == 0) return std::nullopt;
  const int c = clicks_[clickHead_];
  clickHead_ = (clickHead_ + 1) % clicks_.size();
  --clickCount_;
  return c;
}

void UiQueue::start_timer(Timer timer, int periodMs) {
  const std::int64_t now = clock_.now_ms();
  {
    std::lock_guard lock(mutex_);
    TimerRequest& t = timers_[static_cast<std::size_t>(timer)];
    t.running = true;
    t.periodMs = periodMs;
    t.requestedAtMs = now;
    // Each start or stop changes the generation, so a reader of timer_request can tell a new
    // request from one it already saw, even when the period is the same.
    ++t.generation;
  }
  // The note is a paint-only request and may be dropped; the table above holds the timer itself.
  push({Kind::TimerStarted, static_cast<std::uint8_t>(timer), periodMs, 0, 0, 0, 0});
}

void UiQueue::stop_timer(Timer timer) {
  {
    std::lock_guard lock(mutex_);
    TimerRequest& t = timers_[static_cast<std::size_t>(timer)];
    t.running = false;
    ++t.generation;
  }
  push({Kind::TimerStopped, static_cast<std::uint8_t>(timer), 0, 0, 0, 0, 0});
}

UiQueue::TimerRequest UiQueue::timer_request(Timer timer) const {
  std::lock_guard lock(mutex_);
  return timers_[static_cast<std::size_t>(timer)];
}

// Takes one event at a time under the lock and replays it with the lock released, so the core can
// keep pushing while the window works.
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
      // The offset is used only when the event has text.
      scratch_.assign(text_.data() + (e.textLength ? e.textOffset : 0), e.textLength);
      if (e.textLength > 0) {
        // Texts leave in the order they were stored, so the head moves to the end of this text,
        // and the bytes skipped before it are freed too.
        textHead_ = e.textOffset + e.textLength;
        textUsed_ -= e.textSkip + e.textLength;
      }
    }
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
    case Kind::MessageBox:
      // `b` is the caption length. For example, "Error" and "Disk full" are stored as "ErrorDisk
      // full" with b = 5, and are split back into the two here.
      ui.message_box(text.substr(0, static_cast<std::size_t>(e.b)), text.substr(static_cast<std::size_t>(e.b)),
                     static_cast<MessageIcon>(e.small));
      break;
    case Kind::OpenDocument: ui.open_document(text); break;
    case Kind::OpenAudioSettings: ui.open_audio_settings(); break;
    case Kind::Beep: ui.beep(e.a, e.b); break;
    case Kind::ShowAlert: ui.show_alert(e.a, text); break;
    case Kind::CallModeLayout: ui.set_callmode_layout(e.small != 0); break;
    case Kind::HeardListAdd: ui.heard_list_add(text); break;
    case Kind::HeardListDelete: ui.heard_list_delete(e.a); break;
    case Kind::MouseMove: ui.mouse_move(); break;
    case Kind::Quit: ui.quit(e.a); break;
    case Kind::TimerStarted: ui.timer_started(static_cast<Timer>(e.small), e.a); break;
    case Kind::TimerStopped: ui.timer_stopped(static_cast<Timer>(e.small)); break;
  }
}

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
void UiQueue::message_box(std::string_view caption, std::string_view text, MessageIcon icon) {
  push({Kind::MessageBox, static_cast<std::uint8_t>(icon), 0, static_cast<std::int32_t>(caption.size()), 0, 0, 0},
       caption, text);
}
void UiQueue::open_document(std::string_view path) { push({Kind::OpenDocument, 0, 0, 0, 0, 0, 0}, path); }
void UiQueue::open_audio_settings() { push({Kind::OpenAudioSettings, 0, 0, 0, 0, 0, 0}); }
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
