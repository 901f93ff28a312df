/*
 * Implements StationUi without a screen: each call is logged through record as a kind, two numbers
 * and a text in requests, and then the fields mirroring the window are updated. Text panes keep
 * their plain text in paneText and, for coloured appends, runs of same-coloured text in paneRuns,
 * with each pane's insertion colour carried between calls. mouse_move and display_tick only bump
 * counters, so the journal is not flooded by frequent events.
 */
#include "station/headless_ui.h"

#include <algorithm>

namespace quorvel {

// What a and b carry depends on the kind: pane and colour, position and length, frequency and
// duration.
void HeadlessUi::record(UiRequest kind, int a, std::int64_t b, std::string_view text) {
  requests.push_back({kind, a, b, std::string(text)});
}

int HeadlessUi::count(UiRequest kind) const {
  // Scans all requests recorded since the last clear_requests.
  return static_cast<int>(
      std::count_if(requests.begin(), requests.end(), [&](const Request& r) { return r.kind == kind; }));
}

void HeadlessUi::pane_append(Pane pane, Rgb colour, std::string_view text) {
  record(UiRequest::PaneAppend, static_cast<int>(pane), colour, text);
  // kKeepColour leaves the pane's colour as it was; any other colour is set before the text goes
  // in and also colours later appends.
  if (colour != kKeepColour) insertionColour[pane] = colour;
  const auto it = insertionColour.find(pane);
  // A pane never given a colour writes in black.
  const Rgb c = it == insertionColour.end() ? kBlack : it->second;
  // Empty text is still recorded and may still change the colour, but adds no text or run.
  if (text.empty()) return;
  paneText[pane].append(text);
  auto& runs = paneRuns[pane];
  // Example: "ab" then "c" in red make one run "abc"; a following "d" in blue starts a second run.
  if (!runs.empty() && runs.back().colour == c)
    runs.back().text.append(text);
  else
    runs.push_back({c, std::string(text)});
}

void HeadlessUi::pane_set_colour(Pane pane, Rgb colour) {
  record(UiRequest::PaneSetColour, static_cast<int>(pane), colour);
  insertionColour[pane] = colour;
}

void HeadlessUi::pane_set_text(Pane pane, std::string_view text) {
  record(UiRequest::PaneSetText, static_cast<int>(pane), 0, text);
  // The new text becomes a single black run; the insertion colour is left unchanged.
  paneText[pane] = std::string(text);
  paneRuns[pane].clear();
  if (!text.empty()) paneRuns[pane].push_back({kBlack, std::string(text)});
}

void HeadlessUi::transmit_remove_first() {
  record(UiRequest::TransmitRemoveFirst);
  auto& t = paneText[Pane::Transmit];
  // Only the plain text changes; no runs are kept for the transmit pane.
  if (!t.empty()) t.erase(0, 1);
}

void HeadlessUi::transmit_edit(int position, int length, std::string_view text, bool caretToEnd) {
  record(UiRequest::TransmitEdit, position, length, text);
  auto& t = paneText[Pane::Transmit];
  // Position and length are clamped to the text. Example: for "hello", position 3 and length 10
  // give pos 3 and len 2, so "lo" is replaced.
  const auto pos = std::min<std::size_t>(static_cast<std::size_t>(std::max(position, 0)), t.size());
  const auto len = std::min<std::size_t>(static_cast<std::size_t>(std::max(length, 0)), t.size() - pos);
  t.replace(pos, len, text);
  (void)caretToEnd;
}

void HeadlessUi::transmit_set_text(std::string_view text) {
  record(UiRequest::TransmitSetText, 0, 0, text);
  paneText[Pane::Transmit] = std::string(text);
}

void HeadlessUi::focus_transmit_pane() { record(UiRequest::FocusTransmitPane); }

void HeadlessUi::show_picture(int buttonCommand, Picture picture) {
  record(UiRequest::ShowPicture, buttonCommand, static_cast<int>(picture), picture_name(picture));
  pictures[buttonCommand] = picture;
}

void HeadlessUi::set_menu_check(int command, bool checked) {
  record(UiRequest::SetMenuCheck, command, checked);
  menuChecks[command] = checked;
}

void HeadlessUi::set_title(std::string_view t) {
  record(UiRequest::SetTitle, 0, 0, t);
  title = std::string(t);
}

void HeadlessUi::message_box(std::string_view caption, std::string_view text, MessageIcon icon) {
  // Caption and text are joined with '|' in the journal; messageBoxes keeps them apart.
  record(UiRequest::MessageBox, static_cast<int>(icon), 0, std::string(caption) + "|" + std::string(text));
  messageBoxes.emplace_back(std::string(caption), std::string(text));
}

void HeadlessUi::open_document(std::string_view path) {
  record(UiRequest::OpenDocument, 0, 0, path);
  documentsOpened.emplace_back(path);
}

void HeadlessUi::open_audio_settings() { record(UiRequest::OpenAudioSettings); }

void HeadlessUi::beep(int frequencyHz, int durationMs) {
  record(UiRequest::Beep, frequencyHz, durationMs);
  ++beeps;
}

void HeadlessUi::show_alert(int alertId, std::string_view text) {
  record(UiRequest::ShowAlert, alertId, 0, text);
  alertsOpen.emplace_back(alertId, std::string(text));
}

void HeadlessUi::set_callmode_layout(bool on) {
  record(UiRequest::SetCallmodeLayout, on);
  if (on == callModeLayout) return;  // the layout stands as it is
  // Switching on leaves the heard list holding only "allcall" and empties the monitor and
  // received-file panes; either switch empties the transmit text.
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
  record(UiRequest::HeardListAdd, 0, 0, entry);
  heardList.emplace_back(entry);
}

void HeadlessUi::heard_list_delete(int index) {
  record(UiRequest::HeardListDelete, index);
  // An index out of range is still recorded but changes nothing.
  if (index >= 0 && static_cast<std::size_t>(index) < heardList.size()) heardList.erase(heardList.begin() + index);
}

void HeadlessUi::heard_list_clear() {
  record(UiRequest::HeardListClear);
  heardList.clear();
}

void HeadlessUi::mouse_move() {
  ++mouseMoves;  // counted, not recorded: it only restores the arrow cursor
}

void HeadlessUi::quit(int exitCode) {
  record(UiRequest::Quit, exitCode);
  // Only noted; nothing here stops the caller.
  quitCode = exitCode;
}

// Timers are only journaled; no timer state is kept.
void HeadlessUi::timer_started(Timer t, int periodMs) { record(UiRequest::TimerStarted, static_cast<int>(t), periodMs); }
void HeadlessUi::timer_stopped(Timer t) { record(UiRequest::TimerStopped, static_cast<int>(t)); }

void HeadlessUi::display_tick() {
  ++displayTicks;  // counted, not recorded: twenty a second
}

}  // namespace quorvel
