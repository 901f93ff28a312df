// StationUi: everything the core asks of the window. The core never calls it
// itself: its requests are queued (UiQueue) and the station's driver replays
// them on the window thread, in the order they were made. Posted clicks and
// window timers never reach the window: the driver carries them out.
#pragma once

#include <string_view>

#include "common/ui_types.h"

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
  // took the first character; the widget removes it.
  virtual void transmit_remove_first() = 0;
  // Replace `length` characters at `position` by `text` (positions as the
  // widget stands after every earlier request was applied); then put the
  // caret at the end of the text (`caretToEnd`) or right after the inserted
  // text, and scroll it into view.
  virtual void transmit_edit(int position, int length, std::string_view text, bool caretToEnd) = 0;
  // The whole text, after requests were lost (see UiQueue): the widget takes
  // it as it stands, caret at the end.
  virtual void transmit_set_text(std::string_view text) = 0;
  virtual void focus_transmit_pane() = 0;

  virtual void show_picture(int buttonCommand, Picture picture) = 0;
  virtual void set_menu_check(int command, bool checked) = 0;
  virtual void set_title(std::string_view title) = 0;

  virtual void message_box(std::string_view caption, std::string_view text, MessageIcon icon) = 0;
  // Open a document with the desktop's default program. A bare name is one
  // of the program's own documents (the help files).
  virtual void open_document(std::string_view path) = 0;
  // Open the desktop's sound-device settings.
  virtual void open_audio_settings() = 0;
  virtual void beep(int frequencyHz, int durationMs) = 0;
  // Show an ALERT dialog with `text`; the window reports its closing to the
  // driver (alert_closed).
  virtual void show_alert(int alertId, std::string_view text) = 0;

  // CallMode layout (tabs, panes, HeardList and its four buttons) on or off.
  virtual void set_callmode_layout(bool on) = 0;
  virtual void heard_list_add(std::string_view entry) = 0;
  virtual void heard_list_delete(int index) = 0;
  // Empty the HeardList (before it is rebuilt entry by entry).
  virtual void heard_list_clear() = 0;

  // The arrow cursor is restored (sent after each printed character).
  virtual void mouse_move() = 0;
  // End the program with this exit code.
  virtual void quit(int exitCode) = 0;

  // The DisplayTimer ticked: the display adds its rows. Run by the driver.
  virtual void display_tick() {}
  // For the record (a journal, a test): the station started or stopped a
  // window timer. The driver runs the timers; a window need not act.
  virtual void timer_started(Timer, int /*periodMs*/) {}
  virtual void timer_stopped(Timer) {}
};

}  // namespace quorvel
