// HeadlessUi: a window without a screen. It records every request in order
// and keeps what a real window would show (pane texts, pictures, check marks,
// the HeardList, running timers), for the tests, the simulated band and the
// command-line tool.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "station/ui_port.h"

namespace quorvel {

class HeadlessUi final : public StationUi {
 public:
  struct Request {
    std::string kind;  // "pane_append", "show_picture", ...
    int a = 0;         // pane, command, timer, position, frequency ...
    std::int64_t b = 0;  // colour, length, period, duration ...
    std::string text;
  };
  struct Run {  // a stretch of a rich-text pane written in one colour
    Rgb colour;
    std::string text;
  };
  struct TimerState {
    bool running = false;
    int periodMs = 0;
    std::int64_t dueMs = 0;  // on the clock given to set_now()
  };

  // Every request in the order it arrived.
  std::vector<Request> requests;

  // What the window shows.
  std::map<Pane, std::string> paneText;
  std::map<Pane, std::vector<Run>> paneRuns;  // rich-text panes, by colour
  std::map<Pane, Rgb> insertionColour;
  std::map<int, Picture> pictures;            // by button command
  std::map<int, bool> menuChecks;
  std::string title;
  std::vector<std::string> heardList;
  bool callModeLayout = false;
  std::deque<int> postedClicks;               // not yet carried out
  std::vector<std::string> documentsOpened;
  std::vector<std::pair<std::string, std::string>> messageBoxes;  // caption, text
  std::vector<std::pair<int, std::string>> alertsOpen;           // id, text
  std::optional<int> quitCode;
  int beeps = 0;
  int mouseMoves = 0;

  // Window timers on a caller-supplied clock (milliseconds).
  void set_now(std::int64_t nowMs) { nowMs_ = nowMs; }
  std::int64_t now() const { return nowMs_; }
  TimerState timer(Timer t) const;
  // The earliest due timer at or before `untilMs`; the tick is consumed and
  // the timer rearmed one period later.
  std::optional<Timer> next_due_timer(std::int64_t untilMs);

  // Takes the oldest posted click, if any.
  std::optional<int> take_posted_click();

  const std::string& text(Pane p) { return paneText[p]; }
  // Number of requests of one kind.
  int count(const std::string& kind) const;
  void clear_requests() { requests.clear(); }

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
  void record(std::string kind, int a = 0, std::int64_t b = 0, std::string_view text = {});
  std::int64_t nowMs_ = 0;
  std::map<Timer, TimerState> timers_;
};

}  // namespace quorvel
