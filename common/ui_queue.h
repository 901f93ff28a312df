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
//   dialogs); received text and cursor moves give way first.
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
  void pane_append(Pane pane, Rgb colour, std::string_view text);
  void pane_set_colour(Pane pane, Rgb colour);
  void pane_set_text(Pane pane, std::string_view text);
  void transmit_remove_first();
  void transmit_edit(int position, int length, std::string_view text, bool caretToEnd);
  void focus_transmit_pane();
  void show_picture(int buttonCommand, Picture picture);
  void set_menu_check(int command, bool checked);
  void set_title(std::string_view title);
  void message_box(std::string_view caption, std::string_view text, MessageIcon icon);
  void open_document(std::string_view path);
  void open_audio_settings();
  void beep(int frequencyHz, int durationMs);
  void show_alert(int alertId, std::string_view text);
  void set_callmode_layout(bool on);
  void heard_list_add(std::string_view entry);
  void heard_list_delete(int index);
  void mouse_move();
  void quit(int exitCode);
  // A click made by the program: carried out later on the window thread.
  void post_click(int command);
  // Window timers (starting a running timer gives it the new period).
  void start_timer(Timer timer, int periodMs);
  void stop_timer(Timer timer);

  // ---- the driver (window thread) ----
  // Replays every queued request on `ui`, in order. Not re-entrant: the
  // driver guards it. Returns the number delivered.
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
  enum class Kind : std::uint8_t {
    PaneAppend,
    PaneSetColour,
    PaneSetText,
    TransmitRemoveFirst,
    TransmitEdit,
    FocusTransmit,
    ShowPicture,
    MenuCheck,
    SetTitle,
    MessageBox,
    OpenDocument,
    OpenAudioSettings,
    Beep,
    ShowAlert,
    CallModeLayout,
    HeardListAdd,
    HeardListDelete,
    MouseMove,
    Quit,
    TimerStarted,
    TimerStopped,
  };
  struct Event {
    Kind kind;
    std::uint8_t small;  // pane, icon, picture, flag
    std::int32_t a;      // command, position, frequency ...
    std::int32_t b;      // length, duration, colour, split of two texts ...
    std::uint32_t textOffset;
    std::uint32_t textLength;
    std::uint32_t textSkip;  // bytes left unused at the end of the text ring before this text
  };
  static bool changes_state(Kind k);

  void push(Event e, std::string_view text = {}, std::string_view text2 = {});
  bool store(const Event& e, std::string_view text, std::string_view text2, std::size_t reserveEvents,
             std::size_t reserveText);
  void note_state(const Event& e, std::string_view text);
  void wake();
  void replay(const Event& e, std::string_view text, StationUi& ui) const;

  Clock& clock_;
  mutable std::mutex mutex_;
  std::vector<Event> events_;
  std::size_t eventHead_ = 0, eventCount_ = 0;
  std::vector<char> text_;
  std::size_t textHead_ = 0, textTail_ = 0, textUsed_ = 0;
  std::array<int, 256> clicks_{};
  std::size_t clickHead_ = 0, clickCount_ = 0;
  std::array<TimerRequest, 5> timers_{};
  // The state the window must show, in fixed storage (requests from the
  // audio threads update it too).
  struct FixedState {
    std::array<std::optional<Picture>, 12> pictures{};
    std::array<std::pair<int, bool>, 96> checks{};
    std::size_t checkCount = 0;
    std::array<char, 256> title{};
    bool callModeLayout = false;
    std::array<std::array<char, 32>, 16> heard{};
    std::size_t heardCount = 0;
  } state_;
  Relaxed<bool> lostState_{false};
  Relaxed<std::uint64_t> dropped_{0};
  Relaxed<std::uint64_t> droppedClicks_{0};
  Relaxed<bool> wakePending_{false};
  int wakeFd_ = -1;
  std::string scratch_;  // window-thread copy of the text being delivered
};

}  // namespace quorvel
