// UiQueue: the queue of window requests. It is itself a StationUi: the core
// makes its requests on it from any thread (the audio threads included), and
// the window thread replays them, in order, on the real window with
// deliver(). Storage is fixed at construction; a push allocates nothing and
// takes the queue's lock once, never waits for the window.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "station/ui_port.h"

namespace quorvel {

class UiQueue final : public StationUi {
 public:
  explicit UiQueue(std::size_t eventCapacity = 16384, std::size_t textCapacity = 1 << 20);

  // Replays every queued request on `ui`, on the calling (window) thread.
  // Returns the number of requests delivered.
  std::size_t deliver(StationUi& ui);
  bool empty() const;
  // Forgets every queued request (a station nobody watches).
  void clear();
  // Requests dropped because the queue was full (the window stopped draining).
  std::uint64_t dropped() const { return dropped_.load(std::memory_order_relaxed); }

  void pane_append(Pane pane, Rgb colour, std::string_view text) override;
  void pane_set_colour(Pane pane, Rgb colour) override;
  void pane_set_text(Pane pane, std::string_view text) override;
  void transmit_remove_first() override;
  void transmit_edit(int position, int length, std::string_view text, bool caretToEnd) override;
  void focus_transmit_pane() override;
  void show_picture(int buttonCommand, Picture picture) override;
  void set_menu_check(int command, bool checked) override;
  void set_title(std::string_view title) override;
  void post_click(int command) override;
  void start_timer(Timer timer, int periodMs) override;
  void stop_timer(Timer timer) override;
  void message_box(std::string_view caption, std::string_view text, MessageIcon icon) override;
  void open_document(std::string_view path) override;
  void beep(int frequencyHz, int durationMs) override;
  void show_alert(int alertId, std::string_view text) override;
  void set_callmode_layout(bool on) override;
  void heard_list_add(std::string_view entry) override;
  void heard_list_delete(int index) override;
  void mouse_move() override;
  void quit(int exitCode) override;

 private:
  enum class Kind : std::uint8_t {
    PaneAppend, PaneSetColour, PaneSetText, TransmitRemoveFirst, TransmitEdit, FocusTransmit,
    ShowPicture, MenuCheck, SetTitle, PostClick, StartTimer, StopTimer, MessageBox,
    OpenDocument, Beep, ShowAlert, CallModeLayout, HeardListAdd, HeardListDelete, MouseMove, Quit,
  };
  struct Event {
    Kind kind;
    std::uint8_t small;   // pane, timer, icon, picture, flag
    std::int32_t a;       // command, position, period, frequency ...
    std::int32_t b;       // length, duration, colour, split of two texts ...
    std::uint32_t textOffset;
    std::uint32_t textLength;
    std::uint32_t textSkip;  // bytes left unused at the end of the text ring before this text
  };

  void push(Event e, std::string_view text = {}, std::string_view text2 = {});
  void replay(const Event& e, std::string_view text, StationUi& ui) const;

  mutable std::mutex mutex_;
  std::vector<Event> events_;
  std::size_t eventHead_ = 0, eventCount_ = 0;
  std::vector<char> text_;
  std::size_t textHead_ = 0, textTail_ = 0, textUsed_ = 0;
  std::atomic<std::uint64_t> dropped_{0};
  std::string scratch_;  // window-thread copy of the text being delivered
};

}  // namespace quorvel
