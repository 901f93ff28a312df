// UiQueue: the station's requests towards its window. The core makes them
// from any thread (the audio threads included); the station's driver replays
// them, in order, on the window thread. Storage is fixed at construction: a
// request allocates nothing, takes the queue's lock once, never waits for the
// window, and wakes the window through an eventfd without taking a lock.
//
// Nothing that changes what the window shows for good is lost:
// - posted clicks have a ring of their own (and a repeated TX, RX or PAUSE
//   click, which changes nothing, is the only one ever merged);
// - window timers are a table, not requests;
// - the last part of the ring is kept for requests that change state (the
//   TransmitPane mirror, pictures, check marks, title, layout, HeardList,
//   dialogs: those marked Kept in ui_port.h's list); received text and
//   cursor moves give way first.
// Should even that room run out, the queue notes it, takes no more requests
// and keeps the state the window must show (pictures, check marks, title,
// layout, HeardList); the driver then rebuilds the window from it and from
// the transmit queue (resync), and requests flow again.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/relaxed.h"
#include "common/ui_port.h"

namespace quorvel {

class Clock;

class UiQueue {
 public:
  // `clock` times the timer requests.
  explicit UiQueue(Clock& clock, std::size_t eventCapacity = 16384, std::size_t textCapacity = 1 << 20);
  ~UiQueue();
  UiQueue(const UiQueue&) = delete;
  UiQueue& operator=(const UiQueue&) = delete;

  // ---- requests (any thread) ----
  // One function per request the core makes (QUORVEL_UI_CORE_REQUESTS in
  // ui_port.h), with the StationUi function's name and parameters.
#define QUORVEL_UI_QUEUE_FUNCTION(Kind, function, parameters, arguments, delivery) void function parameters;
  QUORVEL_UI_CORE_REQUESTS(QUORVEL_UI_QUEUE_FUNCTION)
#undef QUORVEL_UI_QUEUE_FUNCTION
  // A click made by the program: carried out later on the window thread.
  void post_click(int command);
  // Window timers (starting a running timer gives it the new period).
  void start_timer(Timer timer, int periodMs);
  void stop_timer(Timer timer);

  // ---- the driver (window thread) ----
  // Replays the oldest queued request on `ui` and returns its kind; none
  // when nothing waits. Not re-entrant: the driver guards it.
  std::optional<UiRequest> deliver_one(StationUi& ui);
  // Replays every queued request on `ui`, in order. Returns the number
  // delivered.
  std::size_t deliver(StationUi& ui);
  // Takes the oldest posted click.
  std::optional<int> take_click();
  struct TimerRequest {
    bool running = false;
    int periodMs = 0;
    std::int64_t requestedAtMs = 0;  // on the station's clock
    std::uint64_t generation = 0;    // counts every start and stop
  };
  TimerRequest timer_request(Timer timer) const;
  bool empty() const;
  // Forgets every queued request and click (a station nobody watches).
  void clear();
  // The file descriptor that becomes readable when requests wait.
  int wake_fd() const { return wakeFd_; }
  // Consumes the wake-up (before delivering).
  void reset_wake();
  // Wakes the window loop for work of the station's own (any thread; no
  // lock, no allocation).
  void notify() { wake(); }

  // What the window must show, kept even while requests are being refused.
  struct WindowState {
    std::array<std::optional<Picture>, 12> pictures;  // by button command 308..319
    std::vector<std::pair<int, bool>> checks;         // command, checked
    std::string title;
    bool callModeLayout = false;
    std::vector<std::string> heardList;
  };
  // The last check mark requested for `command`.
  bool checked(int command) const;
  // True once a state-changing request could not be stored.
  bool lost_state() const { return lostState_.load(); }
  // When requests were lost and all stored ones are delivered: returns the
  // state to rebuild the window from and takes requests again. The caller
  // holds the lock that guards the transmit queue, so that the text it
  // reads belongs to the same moment.
  std::optional<WindowState> take_resync();

  // Requests refused because the queue was full.
  std::uint64_t dropped() const { return dropped_.load(); }
  std::uint64_t dropped_clicks() const { return droppedClicks_.load(); }

 private:
  // A request as the ring keeps it: its arguments packed byte by byte, each
  // text as its length; the texts follow one another in the text ring.
  using Values = std::array<unsigned char, 15>;
  struct Event {
    UiRequest kind;
    Values values;
    std::uint32_t textOffset;
    std::uint32_t textLength;  // all its texts
    std::uint32_t textSkip;    // bytes left unused at the end of the text ring before the texts
  };

  template <UiRequest K, class... A>
  void post(const A&... arguments);
  bool store(Event& e, std::span<const std::string_view> texts, std::size_t reserveEvents, std::size_t reserveText);
  void wake();

  Clock& clock_;
  mutable std::mutex mutex_;
  std::vector<Event> events_;
  std::size_t eventHead_ = 0, eventCount_ = 0;
  std::vector<char> text_;
  std::size_t textHead_ = 0, textTail_ = 0, textUsed_ = 0;
  std::array<int, 256> clicks_{};
  std::size_t clickHead_ = 0, clickCount_ = 0;
  std::array<TimerRequest, 5> timers_{};
  // The state the window must show, kept by a window of fixed storage that
  // sees every request as it is made (on the audio threads too).
  struct KeptState final : StationUi {
    std::array<std::optional<Picture>, 12> pictures{};
    std::array<std::pair<int, bool>, 96> checks{};
    std::size_t checkCount = 0;
    std::array<char, 256> title{};
    bool callModeLayout = false;
    std::array<std::array<char, 32>, 16> heard{};
    std::size_t heardCount = 0;

    void show_picture(int buttonCommand, Picture picture) override;
    void set_menu_check(int command, bool checked) override;
    void set_title(std::string_view title) override;
    void set_callmode_layout(bool on) override;
    void heard_list_add(std::string_view entry) override;
    void heard_list_delete(int index) override;
  } state_;
  Relaxed<bool> lostState_{false};
  Relaxed<std::uint64_t> dropped_{0};
  Relaxed<std::uint64_t> droppedClicks_{0};
  Relaxed<bool> wakePending_{false};
  int wakeFd_ = -1;
  std::string scratch_;  // window-thread copy of the text being delivered
};

}  // namespace quorvel
