#include "common/ui_queue.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <tuple>
#include <type_traits>

#include "common/clock.h"
#include "common/commands.h"

namespace quorvel {

namespace {

// Room kept for requests that change state.
constexpr std::size_t kReserveEvents = 1024;
constexpr std::size_t kReserveText = 64 * 1024;

bool switching_click(int command) { return command == kCmdTx || command == kCmdRx || command == kCmdPause; }

void copy_text(std::array<char, 32>& to, std::string_view from) {
  const std::size_t n = std::min(from.size(), to.size() - 1);
  std::memcpy(to.data(), from.data(), n);
  to[n] = 0;
}

// The StationUi function of each request.
template <UiRequest K>
struct UiFunction;
#define QUORVEL_UI_FUNCTION_OF(Kind, function, parameters, arguments, delivery) \
  template <>                                                                   \
  struct UiFunction<UiRequest::Kind> {                                          \
    static constexpr auto of = &StationUi::function;                            \
  };
QUORVEL_UI_REQUESTS(QUORVEL_UI_FUNCTION_OF)
#undef QUORVEL_UI_FUNCTION_OF

template <class Function>
struct Parameters;
template <class... A>
struct Parameters<void (StationUi::*)(A...)> {
  using Tuple = std::tuple<A...>;
};
template <UiRequest K>
using ParametersOf = typename Parameters<std::remove_const_t<decltype(UiFunction<K>::of)>>::Tuple;

template <class T>
constexpr bool is_text = std::is_same_v<T, std::string_view>;

template <class T>
constexpr std::size_t packed_size() {
  return is_text<T> ? sizeof(std::uint32_t) : sizeof(T);
}

}  // namespace

UiQueue::UiQueue(Clock& clock, std::size_t eventCapacity, std::size_t textCapacity)
    : clock_(clock), events_(eventCapacity), text_(textCapacity) {
  scratch_.reserve(4096);
  wakeFd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
}

UiQueue::~UiQueue() {
  if (wakeFd_ >= 0) ::close(wakeFd_);
}

bool UiQueue::empty() const {
  std::lock_guard lock(mutex_);
  return eventCount_ == 0 && clickCount_ == 0;
}

void UiQueue::clear() {
  std::lock_guard lock(mutex_);
  eventHead_ = eventCount_ = 0;
  textHead_ = textTail_ = textUsed_ = 0;
  clickHead_ = clickCount_ = 0;
}

void UiQueue::wake() {
  if (wakeFd_ < 0 || wakePending_.exchange(true)) return;
  const std::uint64_t one = 1;
  // A full counter still leaves the descriptor readable; nothing to do.
  [[maybe_unused]] const auto n = ::write(wakeFd_, &one, sizeof one);
}

void UiQueue::reset_wake() {
  wakePending_.store(false);
  if (wakeFd_ < 0) return;
  std::uint64_t count;
  [[maybe_unused]] const auto n = ::read(wakeFd_, &count, sizeof count);
}

// Stores the event and its text when the ring has room beyond the reserve.
bool UiQueue::store(Event& e, std::span<const std::string_view> texts, std::size_t reserveEvents,
                    std::size_t reserveText) {
  std::size_t len = 0;
  for (std::string_view t : texts) len += t.size();
  if (eventCount_ + reserveEvents >= events_.size()) return false;
  const std::size_t cap = text_.size();
  if (len > 0 && len + reserveText > cap - textUsed_) return false;
  std::size_t offset = textTail_, skip = 0;
  if (len > 0) {
    if (textUsed_ == 0) textHead_ = textTail_ = offset = 0;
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
    std::size_t at = offset;
    for (std::string_view t : texts) at += t.copy(text_.data() + at, t.size());
    textTail_ = offset + len;
    textUsed_ += skip + len;
  }
  e.textOffset = static_cast<std::uint32_t>(offset);
  e.textLength = static_cast<std::uint32_t>(len);
  e.textSkip = static_cast<std::uint32_t>(skip);
  events_[(eventHead_ + eventCount_) % events_.size()] = e;
  ++eventCount_;
  return true;
}

// ---- what the window must show ----

void UiQueue::KeptState::show_picture(int buttonCommand, Picture picture) {
  if (buttonCommand >= kCmdRx && buttonCommand < kCmdRx + static_cast<int>(pictures.size()))
    pictures[static_cast<std::size_t>(buttonCommand - kCmdRx)] = picture;
}

void UiQueue::KeptState::set_menu_check(int command, bool on) {
  auto* end = checks.begin() + static_cast<std::ptrdiff_t>(checkCount);
  auto* it = std::find_if(checks.begin(), end, [&](const auto& c) { return c.first == command; });
  if (it != end)
    it->second = on;
  else if (checkCount < checks.size())
    checks[checkCount++] = {command, on};
}

void UiQueue::KeptState::set_title(std::string_view text) {
  const std::size_t n = std::min(text.size(), title.size() - 1);
  std::memcpy(title.data(), text.data(), n);
  title[n] = 0;
}

void UiQueue::KeptState::set_callmode_layout(bool on) {
  callModeLayout = on;
  // The window makes a new HeardList with the CallMode layout; its first
  // entry is "allcall".
  heardCount = 0;
  if (on) copy_text(heard[heardCount++], "allcall");
}

void UiQueue::KeptState::heard_list_add(std::string_view entry) {
  if (heardCount < heard.size()) copy_text(heard[heardCount++], entry);
}

void UiQueue::KeptState::heard_list_delete(int index) {
  if (index >= 0 && static_cast<std::size_t>(index) < heardCount) {
    for (std::size_t i = static_cast<std::size_t>(index); i + 1 < heardCount; ++i) heard[i] = heard[i + 1];
    --heardCount;
  }
}

// ---- requests ----

template <UiRequest K, class... A>
void UiQueue::post(const A&... arguments) {
  static_assert(std::is_same_v<std::tuple<A...>, ParametersOf<K>>);
  static_assert((packed_size<A>() + ... + 0) <= sizeof(Values), "Event::values holds every argument");
  Event e{K, {}, 0, 0, 0};
  std::array<std::string_view, (std::size_t{is_text<A>} + ... + 0)> texts;
  std::size_t packed = 0, textCount = 0;
  [[maybe_unused]] const auto pack = [&]<class T>(const T& value) {
    if constexpr (is_text<T>) {
      const auto length = static_cast<std::uint32_t>(value.size());
      std::memcpy(e.values.data() + packed, &length, sizeof length);
      texts[textCount++] = value;
    } else {
      static_assert(std::is_trivially_copyable_v<T>);
      std::memcpy(e.values.data() + packed, &value, sizeof value);
    }
    packed += packed_size<T>();
  };
  (pack(arguments), ...);
  {
    std::lock_guard lock(mutex_);
    (state_.*UiFunction<K>::of)(arguments...);
    if (lostState_.load()) {
      // Refused until the window has been rebuilt; the state above is kept.
      dropped_.fetch_add(1);
      return;
    }
    const bool essential = ui_request_delivery(K) == UiDelivery::Kept;
    if (!store(e, texts, essential ? 0 : kReserveEvents, essential ? 0 : kReserveText)) {
      dropped_.fetch_add(1);
      if (!essential) return;
      lostState_.store(true);
    }
  }
  wake();
}

#define QUORVEL_UI_QUEUE_FUNCTION(Kind, function, parameters, arguments, delivery) \
  void UiQueue::function parameters { post<UiRequest::Kind> arguments; }
QUORVEL_UI_CORE_REQUESTS(QUORVEL_UI_QUEUE_FUNCTION)
#undef QUORVEL_UI_QUEUE_FUNCTION

bool UiQueue::checked(int command) const {
  std::lock_guard lock(mutex_);
  for (std::size_t i = 0; i < state_.checkCount; ++i)
    if (state_.checks[i].first == command) return state_.checks[i].second;
  return false;
}

std::optional<UiQueue::WindowState> UiQueue::take_resync() {
  std::lock_guard lock(mutex_);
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
    ++t.generation;
  }
  post<UiRequest::TimerStarted>(timer, periodMs);
}

void UiQueue::stop_timer(Timer timer) {
  {
    std::lock_guard lock(mutex_);
    TimerRequest& t = timers_[static_cast<std::size_t>(timer)];
    t.running = false;
    ++t.generation;
  }
  post<UiRequest::TimerStopped>(timer);
}

UiQueue::TimerRequest UiQueue::timer_request(Timer timer) const {
  std::lock_guard lock(mutex_);
  return timers_[static_cast<std::size_t>(timer)];
}

namespace {

// Calls the request's StationUi function with the arguments an event packed.
template <UiRequest K>
void replay(const unsigned char* values, std::string_view texts, StationUi& ui) {
  ParametersOf<K> arguments;
  std::size_t packed = 0, textAt = 0;
  const auto unpack = [&]<class T>(T& value) {
    if constexpr (is_text<T>) {
      std::uint32_t length;
      std::memcpy(&length, values + packed, sizeof length);
      value = texts.substr(textAt, length);
      textAt += length;
    } else {
      std::memcpy(&value, values + packed, sizeof value);
    }
    packed += packed_size<T>();
  };
  std::apply([&](auto&... a) { (unpack(a), ...); }, arguments);
  std::apply([&](const auto&... a) { (ui.*UiFunction<K>::of)(a...); }, arguments);
}

using Replay = void (*)(const unsigned char* values, std::string_view texts, StationUi& ui);
constexpr Replay kReplay[] = {
#define QUORVEL_UI_REPLAY(Kind, function, parameters, arguments, delivery) &replay<UiRequest::Kind>,
    QUORVEL_UI_REQUESTS(QUORVEL_UI_REPLAY)
#undef QUORVEL_UI_REPLAY
};

}  // namespace

std::optional<UiRequest> UiQueue::deliver_one(StationUi& ui) {
  Event e;
  {
    std::lock_guard lock(mutex_);
    if (eventCount_ == 0) return std::nullopt;
    e = events_[eventHead_];
    eventHead_ = (eventHead_ + 1) % events_.size();
    --eventCount_;
    scratch_.assign(text_.data() + (e.textLength ? e.textOffset : 0), e.textLength);
    if (e.textLength > 0) {
      textHead_ = e.textOffset + e.textLength;
      textUsed_ -= e.textSkip + e.textLength;
    }
  }
  kReplay[static_cast<std::size_t>(e.kind)](e.values.data(), scratch_, ui);
  return e.kind;
}

std::size_t UiQueue::deliver(StationUi& ui) {
  std::size_t delivered = 0;
  while (deliver_one(ui)) ++delivered;
  return delivered;
}

}  // namespace quorvel
