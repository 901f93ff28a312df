// StationUi: everything the core asks of the window. The core never calls it
// directly from an audio thread: requests are queued (UiQueue) and delivered
// on the window thread, in the order they were made, by Station::deliver_ui.
#pragma once

#include <string_view>

#include "station/ui_types.h"

namespace quorvel {

class StationUi {
 public:
  virtual ~StationUi() = default;

  // Put the caret at the end of the pane, set the insertion colour (unless
  // kKeepColour), insert the text there and scroll the caret into view.
  virtual void pane_append(Pane pane, Rgb colour, std::string_view text) = 0;
  // Set the insertion colour at the end of the pane without inserting text.
  virtual void pane_set_colour(Pane pane, Rgb colour) = 0;
  // Replace the whole text of a pane (RxFile, Monitor, Syntax, Rules).
  virtual void pane_set_text(Pane pane, std::string_view text) = 0;

  // The TransmitPane mirrors the core's transmit queue. The tone generator
  // took the first character; the widget removes it and puts its caret at
  // the end.
  virtual void transmit_remove_first() = 0;
  // Replace `length` characters at `position` by `text` (positions as the
  // widget stands after every earlier request was applied); then, when
  // `caretToEnd`, put the caret at the end and scroll it into view.
  virtual void transmit_edit(int position, int length, std::string_view text, bool caretToEnd) = 0;
  virtual void focus_transmit_pane() = 0;

  virtual void show_picture(int buttonCommand, Picture picture) = 0;
  virtual void set_menu_check(int command, bool checked) = 0;
  virtual void set_title(std::string_view title) = 0;

  // A click posted by the program: the window carries out the command later.
  virtual void post_click(int command) = 0;

  virtual void start_timer(Timer timer, int periodMs) = 0;  // restarts a running timer
  virtual void stop_timer(Timer timer) = 0;

  virtual void message_box(std::string_view caption, std::string_view text, MessageIcon icon) = 0;
  virtual void open_document(std::string_view path) = 0;
  virtual void beep(int frequencyHz, int durationMs) = 0;
  // Show an ALERT dialog with `text`; the window reports its closing with
  // Station::alert_closed(alertId).
  virtual void show_alert(int alertId, std::string_view text) = 0;

  // CallMode layout (tabs, panes, HeardList and its four buttons) on or off.
  virtual void set_callmode_layout(bool on) = 0;
  virtual void heard_list_add(std::string_view entry) = 0;
  virtual void heard_list_delete(int index) = 0;

  // The arrow cursor is restored (sent after each printed character).
  virtual void mouse_move() = 0;
  // End the program with this exit code.
  virtual void quit(int exitCode) = 0;
};

}  // namespace quorvel
