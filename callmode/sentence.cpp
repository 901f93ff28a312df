// The end of a captured sentence: where its Tokens are, whether it is
// addressed to this station, which rule handles it, and the closing steps.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "callmode/callmode.h"
#include "callmode/callmode_internal.h"
#include "callmode/triggers.h"
#include "callmode/callmode_services.h"
#include "callmode/callmode_state.h"
#include "common/clock.h"
#include "common/ui_queue.h"

namespace quorvel {

using namespace callmode_detail;

namespace {

bool starts_with(const char* text, std::string_view token) {
  return !token.empty() && std::strncmp(text, token.data(), token.size()) == 0;
}

// Locates the Tokens, sets firstTokenPos and lastTokenPos, turns end marks
// into NUL and tells whether the sentence is addressed to this station.
bool locate_tokens(CallModeState& cm, std::string_view own) {
  static constexpr std::string_view kCq = "cqcqcq";
  static constexpr std::string_view kAll = "allcall";
  const char* text = cm.sentence.data();
  const int n = static_cast<int>(strnlen(text, cm.sentence.size()));
  int last = -1;
  bool inBody = false;
  for (int p = 0; p < n; ++p) {
    if (starts_with(text + p, own) || starts_with(text + p, kCq) || starts_with(text + p, kAll)) {
      last = p;
      if (p >= 1) inBody = true;
    }
  }
  if (inBody) cm.firstTokenPos = 1;
  if (last >= 0) cm.lastTokenPos = last;
  for (int p = 0; p < n; ++p)
    if (cm.sentence[static_cast<std::size_t>(p)] == kEndMark) cm.sentence[static_cast<std::size_t>(p)] = 0;
  // Addressed when a Token occurs at or after lastTokenPos (a kept value
  // from an earlier sentence may lie beyond this one).
  const int m = static_cast<int>(strnlen(text, cm.sentence.size()));
  for (int p = cm.lastTokenPos; p >= 0 && p < m; ++p)
    if (starts_with(text + p, own) || starts_with(text + p, kCq) || starts_with(text + p, kAll)) return true;
  return false;
}

void closing_steps(CallModeServices& s) {
  CallModeState& cm = s.callmode_state();
  cm.sentence.fill(0);
  cm.sentenceLength = 0;
  if (cm.active.load()) s.ui().show_picture(kCmdCallMode, Picture::SelcalOn);
  cm.headerOpen.store(false);
}


}  // namespace

void end_sentence(CallModeServices& s) {
  CallModeState& cm = s.callmode_state();
  const Rgb colour = s.text_colour() ? kSentenceBlue : kBlack;
  s.ui().pane_set_colour(Pane::Receive, colour);

  char own[80];
  const int L = copy_own_callsign(s, own, sizeof own);
  const std::string_view ownView(own, static_cast<std::size_t>(L));

  SentenceView v{s, cm, ownView, colour};
  if (!locate_tokens(cm, ownView)) {  // rule 1
    closing_steps(s);
    return;
  }
  if (!s.transmit_queue_empty()) {  // rule 2: text waits to be sent
    closing_steps(s);
    return;
  }
  const char trigger = v.at(cm.lastTokenPos + L);
  if (trigger == '*') {  // rule 3, also in Sleep
    trigger_wake_up(v);
    closing_steps(s);
    return;
  }
  if (!cm.active.load()) {  // rule 4
    closing_steps(s);
    return;
  }
  // Rule 5: the body begins with the own callsign and "#".
  if (L > 0 && v.at(cm.firstTokenPos + L) == '#' && v.rest(cm.firstTokenPos).substr(0, ownView.size()) == ownView) {
    trigger_file(v, cm.firstTokenPos + L + 1, /*allStations=*/false);
    closing_steps(s);
    return;
  }
  if (v.rest(cm.lastTokenPos).find("cqcqcq ") != std::string_view::npos) {  // rule 6
    if (cm.cqPrint.load()) v.print(v.rest(cm.lastTokenPos));
    closing_steps(s);
    return;
  }
  if (trigger == ' ' && L > 0 && v.rest(cm.lastTokenPos).substr(0, ownView.size()) == ownView) {  // rule 7
    v.print(v.rest(cm.lastTokenPos + L + 1));
    closing_steps(s);
    return;
  }
  if (trigger != 0 && std::strchr("><?^@&!~|", trigger) != nullptr) {  // rule 8
    trigger_command(v, trigger);
    closing_steps(s);
    return;
  }
  if (v.rest(cm.firstTokenPos).find("allcall#") != std::string_view::npos) {  // rule 9
    trigger_file(v, 1 + 8, /*allStations=*/true);
    closing_steps(s);
    return;
  }
  if (v.rest(cm.lastTokenPos).find("allcall ") != std::string_view::npos) {  // rule 10
    v.print(v.rest(cm.lastTokenPos + 7));
    closing_steps(s);
    return;
  }
  closing_steps(s);  // rule 11
}

// ---- SentenceView ----

std::string_view SentenceView::rest(int p) const {
  const int n = static_cast<int>(strnlen(cm.sentence.data(), cm.sentence.size()));
  if (p < 0 || p >= n) return {};
  return std::string_view(cm.sentence.data() + p, static_cast<std::size_t>(n - p));
}

char SentenceView::at(int p) const {
  const std::string_view r = rest(p);
  return r.empty() ? '\0' : r.front();
}

void SentenceView::print(std::string_view text) const {
  // A line feed, the sender's callsign, ":" and the text, in the colour of
  // this sentence. Received text is inserted as plain text.
  char* buf = cm.printBuffer.data();
  const std::size_t cap = cm.printBuffer.size();
  const int n = std::snprintf(buf, cap, "\n%s:%.*s", cm.senderCall.data(), static_cast<int>(text.size()), text.data());
  if (n <= 0) return;
  const std::size_t len = std::min<std::size_t>(static_cast<std::size_t>(n), cap - 1);
  station.ui().pane_append(Pane::Receive, colour, std::string_view(buf, len));
  station.ui().mouse_move();
}

std::string_view SentenceView::compose(std::string_view a, std::string_view b, std::string_view c) const {
  char* buf = cm.replyBuffer.data();
  const std::size_t cap = cm.replyBuffer.size() - 1;
  std::size_t len = 0;
  for (std::string_view part : {a, b, c}) {
    const std::size_t take = std::min(part.size(), cap - len);
    if (take == 0) continue;  // an empty part may have no data at all
    std::memcpy(buf + len, part.data(), take);
    len += take;
  }
  buf[len] = 0;
  return std::string_view(buf, len);
}

}  // namespace quorvel
