// StationUi: everything the core asks of the window. The core never calls it
// itself: its requests are queued (UiQueue) and the station's driver replays
// them on the window thread, in the order they were made. Posted clicks and
// window timers never reach the window: the driver carries them out.
//
// The requests are listed once, below. From the list come the StationUi
// functions (each does nothing until a window overrides it), the queue's
// request functions, its kinds and its replay (ui_queue.h), and the names
// journals print (ui_request_name). Each line reads
//   X(Kind, function, (parameters), (arguments), Delivery)
// where Delivery says what the queue does when it runs short (UiQueue):
//   Kept     the request changes what the window shows for good; it is never
//            lost unnoticed (the window is rebuilt from the kept state);
//   Passing  it gives way first (received text, cursor moves, beeps, notes);
//   Direct   the driver calls it on the window itself; it is never queued.
// Texts are std::string_view parameters: the queue copies them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/ui_types.h"

namespace quorvel {

// Made by the core through the UiQueue functions of the same names.
#define QUORVEL_UI_CORE_REQUESTS(X)                                                                           \
  /* Put the caret at the end of the pane, set the insertion colour (unless                                   \
     kKeepColour), insert the text there and scroll the caret into view. */                                   \
  X(PaneAppend, pane_append, (Pane pane, Rgb colour, std::string_view text), (pane, colour, text), Passing)   \
  /* Set the insertion colour at the end of the pane without inserting text. */                               \
  X(PaneSetColour, pane_set_colour, (Pane pane, Rgb colour), (pane, colour), Passing)                         \
  /* Replace the whole text of a pane (RxFile, Monitor, Syntax, Rules). */                                    \
  X(PaneSetText, pane_set_text, (Pane pane, std::string_view text), (pane, text), Kept)                       \
  /* The TransmitPane mirrors the core's transmit queue. The tone generator                                   \
     took the first character; the widget removes it. */                                                      \
  X(TransmitRemoveFirst, transmit_remove_first, (), (), Kept)                                                 \
  /* Replace `length` characters at `position` by `text` (positions as the                                    \
     widget stands after every earlier request was applied); then put the                                     \
     caret at the end of the text (`caretToEnd`) or right after the inserted                                  \
     text, and scroll it into view. */                                                                        \
  X(TransmitEdit, transmit_edit, (int position, int length, std::string_view text, bool caretToEnd),          \
    (position, length, text, caretToEnd), Kept)                                                               \
  X(FocusTransmitPane, focus_transmit_pane, (), (), Kept)                                                     \
  X(ShowPicture, show_picture, (int buttonCommand, Picture picture), (buttonCommand, picture), Kept)          \
  X(SetMenuCheck, set_menu_check, (int command, bool checked), (command, checked), Kept)                      \
  X(SetTitle, set_title, (std::string_view title), (title), Kept)                                             \
  X(MessageBox, message_box, (std::string_view caption, std::string_view text, MessageIcon icon),             \
    (caption, text, icon), Kept)                                                                              \
  /* Open a document with the desktop's default program. A bare name is one                                   \
     of the program's own documents (the help files). */                                                      \
  X(OpenDocument, open_document, (std::string_view path), (path), Kept)                                       \
  /* Open the desktop's sound-device settings. */                                                             \
  X(OpenAudioSettings, open_audio_settings, (), (), Kept)                                                     \
  X(Beep, beep, (int frequencyHz, int durationMs), (frequencyHz, durationMs), Passing)                        \
  /* Show an ALERT dialog with `text`; the window reports its closing to the                                  \
     driver (alert_closed). */                                                                                \
  X(ShowAlert, show_alert, (int alertId, std::string_view text), (alertId, text), Kept)                       \
  /* CallMode layout (tabs, panes, HeardList and its four buttons) on or off. */                              \
  X(SetCallmodeLayout, set_callmode_layout, (bool on), (on), Kept)                                            \
  X(HeardListAdd, heard_list_add, (std::string_view entry), (entry), Kept)                                    \
  X(HeardListDelete, heard_list_delete, (int index), (index), Kept)                                           \
  /* The arrow cursor is restored (sent after each printed character). */                                     \
  X(MouseMove, mouse_move, (), (), Passing)                                                                   \
  /* End the program with this exit code. */                                                                  \
  X(Quit, quit, (int exitCode), (exitCode), Kept)

// For the record (a journal, a test): the station started or stopped a window
// timer. Queued by UiQueue::start_timer and stop_timer, which keep the timers
// themselves in a table the driver runs; a window need not act.
#define QUORVEL_UI_TIMER_REQUESTS(X)                                                          \
  X(TimerStarted, timer_started, (Timer timer, int periodMs), (timer, periodMs), Passing) \
  X(TimerStopped, timer_stopped, (Timer timer), (timer), Passing)

// Made by the driver on the window thread, never queued.
#define QUORVEL_UI_DRIVER_REQUESTS(X)                                                      \
  /* The whole text, after requests were lost (see UiQueue): the widget takes              \
     it as it stands, caret at the end. */                                                 \
  X(TransmitSetText, transmit_set_text, (std::string_view text), (text), Direct)           \
  /* Empty the HeardList (before it is rebuilt entry by entry). */                         \
  X(HeardListClear, heard_list_clear, (), (), Direct)                                      \
  /* The DisplayTimer ticked: the display adds its rows. */                                \
  X(DisplayTick, display_tick, (), (), Direct)

#define QUORVEL_UI_REQUESTS(X) QUORVEL_UI_CORE_REQUESTS(X) QUORVEL_UI_TIMER_REQUESTS(X) QUORVEL_UI_DRIVER_REQUESTS(X)

enum class UiDelivery : std::uint8_t { Kept, Passing, Direct };

// The kinds of request, in the order of the list.
enum class UiRequest : std::uint8_t {
#define QUORVEL_UI_KIND(Kind, function, parameters, arguments, delivery) Kind,
  QUORVEL_UI_REQUESTS(QUORVEL_UI_KIND)
#undef QUORVEL_UI_KIND
};

#define QUORVEL_UI_ONE(...) +1
inline constexpr std::size_t kUiRequestKinds = 0 QUORVEL_UI_REQUESTS(QUORVEL_UI_ONE);
#undef QUORVEL_UI_ONE

// "pane_append", "show_picture", ...: the request's function name.
constexpr const char* ui_request_name(UiRequest kind) {
  constexpr const char* kNames[] = {
#define QUORVEL_UI_NAME(Kind, function, parameters, arguments, delivery) #function,
      QUORVEL_UI_REQUESTS(QUORVEL_UI_NAME)
#undef QUORVEL_UI_NAME
  };
  return kNames[static_cast<std::size_t>(kind)];
}

constexpr UiDelivery ui_request_delivery(UiRequest kind) {
  constexpr UiDelivery kDelivery[] = {
#define QUORVEL_UI_DELIVERY(Kind, function, parameters, arguments, delivery) UiDelivery::delivery,
      QUORVEL_UI_REQUESTS(QUORVEL_UI_DELIVERY)
#undef QUORVEL_UI_DELIVERY
  };
  return kDelivery[static_cast<std::size_t>(kind)];
}

namespace ui_detail {
template <class... T>
constexpr void unused(const T&...) {}
}  // namespace ui_detail

class StationUi {
 public:
  virtual ~StationUi() = default;

  // One function per request; a window overrides those it acts on.
#define QUORVEL_UI_FUNCTION(Kind, function, parameters, arguments, delivery) \
  virtual void function parameters { ui_detail::unused arguments; }
  QUORVEL_UI_REQUESTS(QUORVEL_UI_FUNCTION)
#undef QUORVEL_UI_FUNCTION
};

}  // namespace quorvel
