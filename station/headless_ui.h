// HeadlessUi: a window without a screen. It records every request in order
// and keeps what a real window would show (pane texts, pictures, check marks,
// the HeardList), for the tests, the simulated band and the command-line
// tool.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/ui_port.h"

namespace quorvel {

// The kinds of request a window receives.
enum class Req : std::uint8_t {
  PaneAppend,
  PaneSetColour,
  PaneSetText,
  TransmitRemoveFirst,
  TransmitEdit,
  TransmitSetText,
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
  HeardListClear,
  Quit,
  DisplayTick,
  StartTimer,
  StopTimer,
};

// "pane_append", "show_picture", ...: the request's name, for journals.
const char* req_name(Req kind);

class HeadlessUi final : public StationUi {
 public:
  struct Request {
    Req kind;
    int a = 0;           // pane, command, position, frequency ...
    std::int64_t b = 0;  // colour, length, duration ...
    std::string text;
  };
  struct Run {  // a stretch of a rich-text pane written in one colour
    Rgb colour;
    std::string text;
  };

  // Every request in the order it arrived.
  std::vector<Request> requests;

  // What the window shows.
  std::map<Pane, std::string> paneText;
  std::map<Pane, std::vector<Run>> paneRuns;  // rich-text panes, by colour
  std::map<Pane, Rgb> insertionColour;
  std::map<int, Picture> pictures;  // by button command
  std::map<int, bool> menuChecks;
  std::string title;
  std::vector<std::string> heardList;
  bool callModeLayout = false;
  std::vector<std::string> documentsOpened;
  std::vector<std::pair<std::string, std::string>> messageBoxes;  // caption, text
  std::vector<std::pair<int, std::string>> alertsOpen;            // id, text
  std::optional<int> quitCode;
  int beeps = 0;
  int mouseMoves = 0;
  int displayTicks = 0;

  const std::string& text(Pane p) { return paneText[p]; }
  // Number of requests of one kind.
  int count(Req kind) const;
  void clear_requests() { requests.clear(); }

  void pane_append(Pane pane, Rgb colour, std::string_view text) override;
  void pane_set_colour(Pane pane, Rgb colour) override;
  void pane_set_text(Pane pane, std::string_view text) override;
  void transmit_remove_first() override;
  void transmit_edit(int position, int length, std::string_view text, bool caretToEnd) override;
  void transmit_set_text(std::string_view text) override;
  void focus_transmit_pane() override;
  void show_picture(int buttonCommand, Picture picture) override;
  void set_menu_check(int command, bool checked) override;
  void set_title(std::string_view title) override;
  void message_box(std::string_view caption, std::string_view text, MessageIcon icon) override;
  void open_document(std::string_view path) override;
  void open_audio_settings() override;
  void beep(int frequencyHz, int durationMs) override;
  void show_alert(int alertId, std::string_view text) override;
  void set_callmode_layout(bool on) override;
  void heard_list_add(std::string_view entry) override;
  void heard_list_delete(int index) override;
  void heard_list_clear() override;
  void mouse_move() override;
  void quit(int exitCode) override;
  void display_tick() override;
  void timer_started(Timer timer, int periodMs) override;
  void timer_stopped(Timer timer) override;

 private:
  void record(Req kind, int a = 0, std::int64_t b = 0, std::string_view text = {});
};

// A window nobody looks at: every request is forgotten (file tools).
class NullUi final : public StationUi {
 public:
  void pane_append(Pane, Rgb, std::string_view) override {}
  void pane_set_colour(Pane, Rgb) override {}
  void pane_set_text(Pane, std::string_view) override {}
  void transmit_remove_first() override {}
  void transmit_edit(int, int, std::string_view, bool) override {}
  void transmit_set_text(std::string_view) override {}
  void focus_transmit_pane() override {}
  void show_picture(int, Picture) override {}
  void set_menu_check(int, bool) override {}
  void set_title(std::string_view) override {}
  void message_box(std::string_view, std::string_view, MessageIcon) override {}
  void open_document(std::string_view) override {}
  void open_audio_settings() override {}
  void beep(int, int) override {}
  void show_alert(int, std::string_view) override {}
  void set_callmode_layout(bool) override {}
  void heard_list_add(std::string_view) override {}
  void heard_list_delete(int) override {}
  void heard_list_clear() override {}
  void mouse_move() override {}
  void quit(int) override {}
};

}  // namespace quorvel
