#include "station/headless_ui.h"

#include <algorithm>

namespace quorvel {

void HeadlessUi::record(std::string kind, int a, std::int64_t b, std::string_view text) {
  requests.push_back({std::move(kind), a, b, std::string(text)});
}

int HeadlessUi::count(const std::string& kind) const {
  return static_cast<int>(std::count_if(requests.begin(), requests.end(),
                                        [&](const Request& r) { return r.kind == kind; }));
}

void HeadlessUi::pane_append(Pane pane, Rgb colour, std::string_view text) {
  record("pane_append", static_cast<int>(pane), colour, text);
  if (colour != kKeepColour) insertionColour[pane] = colour;
  const auto it = insertionColour.find(pane);
  const Rgb c = it == insertionColour.end() ? kBlack : it->second;
  if (text.empty()) return;
  paneText[pane].append(text);
  auto& runs = paneRuns[pane];
  if (!runs.empty() && runs.back().colour == c)
    runs.back().text.append(text);
  else
    runs.push_back({c, std::string(text)});
}

void HeadlessUi::pane_set_colour(Pane pane, Rgb colour) {
  record("pane_set_colour", static_cast<int>(pane), colour);
  insertionColour[pane] = colour;
}

void HeadlessUi::pane_set_text(Pane pane, std::string_view text) {
  record("pane_set_text", static_cast<int>(pane), 0, text);
  paneText[pane] = std::string(text);
  paneRuns[pane].clear();
  if (!text.empty()) paneRuns[pane].push_back({kBlack, std::string(text)});
}

void HeadlessUi::transmit_remove_first() {
  record("transmit_remove_first");
  auto& t = paneText[Pane::Transmit];
  if (!t.empty()) t.erase(0, 1);
}

void HeadlessUi::transmit_edit(int position, int length, std::string_view text, bool caretToEnd) {
  record("transmit_edit", position, length, text);
  auto& t = paneText[Pane::Transmit];
  const auto pos = std::min<std::size_t>(static_cast<std::size_t>(std::max(position, 0)), t.size());
  const auto len = std::min<std::size_t>(static_cast<std::size_t>(std::max(length, 0)), t.size() - pos);
  t.replace(pos, len, text);
  (void)caretToEnd;
}

void HeadlessUi::focus_transmit_pane() { record("focus_transmit_pane"); }

void HeadlessUi::show_picture(int buttonCommand, Picture picture) {
  record("show_picture", buttonCommand, static_cast<int>(picture), picture_name(picture));
  pictures[buttonCommand] = picture;
}

void HeadlessUi::set_menu_check(int command, bool checked) {
  record("set_menu_check", command, checked);
  menuChecks[command] = checked;
}

void HeadlessUi::set_title(std::string_view t) {
  record("set_title", 0, 0, t);
  title = std::string(t);
}

void HeadlessUi::post_click(int command) {
  record("post_click", command);
  postedClicks.push_back(command);
}

std::optional<int> HeadlessUi::take_posted_click() {
  if (postedClicks.empty()) return std::nullopt;
  const int c = postedClicks.front();
  postedClicks.pop_front();
  return c;
}

void HeadlessUi::start_timer(Timer t, int periodMs) {
  record("start_timer", static_cast<int>(t), periodMs);
  timers_[t] = {true, periodMs, nowMs_ + periodMs};
}

void HeadlessUi::stop_timer(Timer t) {
  record("stop_timer", static_cast<int>(t));
  timers_[t].running = false;
}

HeadlessUi::TimerState HeadlessUi::timer(Timer t) const {
  const auto it = timers_.find(t);
  return it == timers_.end() ? TimerState{} : it->second;
}

std::optional<Timer> HeadlessUi::next_due_timer(std::int64_t untilMs) {
  std::optional<Timer> best;
  std::int64_t bestDue = untilMs + 1;
  for (auto& [t, s] : timers_) {
    if (s.running && s.dueMs < bestDue) {
      best = t;
      bestDue = s.dueMs;
    }
  }
  if (best) {
    auto& s = timers_[*best];
    s.dueMs += std::max(1, s.periodMs);
  }
  return best;
}

void HeadlessUi::message_box(std::string_view caption, std::string_view text, MessageIcon icon) {
  record("message_box", static_cast<int>(icon), 0, std::string(caption) + "|" + std::string(text));
  messageBoxes.emplace_back(std::string(caption), std::string(text));
}

void HeadlessUi::open_document(std::string_view path) {
  record("open_document", 0, 0, path);
  documentsOpened.emplace_back(path);
}

void HeadlessUi::beep(int frequencyHz, int durationMs) {
  record("beep", frequencyHz, durationMs);
  ++beeps;
}

void HeadlessUi::show_alert(int alertId, std::string_view text) {
  record("show_alert", alertId, 0, text);
  alertsOpen.emplace_back(alertId, std::string(text));
}

void HeadlessUi::set_callmode_layout(bool on) {
  record("set_callmode_layout", on);
  callModeLayout = on;
  if (on) {
    heardList.assign(1, "allcall");
    for (Pane p : {Pane::Monitor, Pane::RxFile}) {
      paneText[p].clear();
      paneRuns[p].clear();
    }
  } else {
    heardList.clear();
  }
  paneText[Pane::Transmit].clear();
}

void HeadlessUi::heard_list_add(std::string_view entry) {
  record("heard_list_add", 0, 0, entry);
  heardList.emplace_back(entry);
}

void HeadlessUi::heard_list_delete(int index) {
  record("heard_list_delete", index);
  if (index >= 0 && static_cast<std::size_t>(index) < heardList.size()) heardList.erase(heardList.begin() + index);
}

void HeadlessUi::mouse_move() {
  ++mouseMoves;  // counted, not recorded: it only restores the arrow cursor
}

void HeadlessUi::quit(int exitCode) {
  record("quit", exitCode);
  quitCode = exitCode;
}

}  // namespace quorvel
