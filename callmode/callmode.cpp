// The receive step: history, signal report text, header recognition,
// sentence capture and the end-of-sentence rule.
#include "callmode/callmode.h"

#include <cstdio>
#include <cstring>

#include "callmode/crc8.h"
#include "callmode/callmode_services.h"
#include "callmode/callmode_state.h"
#include "common/clock.h"
#include "common/ui_queue.h"

namespace quorvel {

namespace {

// Bytes a received callsign may hold: empty positions, backspace, tab,
// line feed, "/", digits, letters, "_" and the grave accent.
bool allowed_call_char(unsigned char b) {
  if (b == 0 || b == 8 || b == 9 || b == 10 || b == '/' || b == '_' || b == '`') return true;
  if (b >= '0' && b <= '9') return true;
  if (b >= 'A' && b <= 'Z') return true;
  return b >= 'a' && b <= 'z';
}

enum class HeaderResult { Refused, Mismatch, Accepted };

// Keeps the sender of an accepted header, without the line break before it
// or other control characters, for the logbook.
void note_header(CallModeServices& s) {
  CallModeState& cm = s.callmode_state();
  CallModeState::HeardHeader h;
  std::size_t n = 0;
  for (char c : cm.senderCall) {
    if (c == 0) break;
    if (static_cast<unsigned char>(c) > 0x20 && n + 1 < h.call.size()) h.call[n++] = c;
  }
  h.utc = s.clock().epoch_seconds();
  std::lock_guard lock(cm.lock);
  cm.recentHeaders[cm.headerCount % CallModeState::kRecentHeaders] = h;
  ++cm.headerCount;
}

// Looks at the history for a header ending with the character just received.
HeaderResult recognise_header(CallModeServices& s) {
  CallModeState& cm = s.callmode_state();
  const auto& h = cm.history;
  // The line feed before the callsign bounds it; without one the whole
  // window from index 0 is taken.
  int i = 20;
  while (i > 0 && h[static_cast<std::size_t>(i)] != '\n') --i;
  cm.senderCall.fill(0);
  for (int k = i; k < 20; ++k) cm.senderCall[static_cast<std::size_t>(k - i)] = h[static_cast<std::size_t>(k)];
  for (int k = 0; k < 20; ++k)
    if (!allowed_call_char(static_cast<unsigned char>(cm.senderCall[static_cast<std::size_t>(k)])))
      return HeaderResult::Refused;
  // The first byte (normally the line feed) is not part of the check.
  cm.senderCheck = call_check(std::string_view(cm.senderCall.data() + 1));
  char digits[3];
  std::snprintf(digits, sizeof digits, "%02x", static_cast<unsigned>(cm.senderCheck));
  if (digits[0] != h[21] || digits[1] != h[22]) return HeaderResult::Mismatch;
  cm.headerOpen.store(true);
  note_header(s);
  if (cm.active.load()) record_heard(s);
  return HeaderResult::Accepted;
}

}  // namespace

void on_received_char(CallModeServices& s, int c) {
  on_received_char(s, ReceivedChar{c, s.signal_level(), s.snr_reading()});
}

void on_received_char(CallModeServices& s, const ReceivedChar& received) {
  const int c = received.c;
  CallModeState& cm = s.callmode_state();
  auto& h = cm.history;
  std::memmove(h.data(), h.data() + 1, h.size() - 1);
  h[h.size() - 1] = static_cast<char>(c);
  if (!cm.callModeOn.load()) return;

  // The signal report always describes the character just received.
  const double snr = static_cast<double>(received.snrReading);
  cm.snrNumber = static_cast<int>(snr - 9.0);
  std::snprintf(cm.snrText.data(), cm.snrText.size(), " snr=%d%s", cm.snrNumber, "dB");

  if (!cm.headerOpen.load() && h[20] == ':') {
    // A candidate with a character outside the callsign set finishes the
    // character here: no capture, no end-of-sentence test.
    if (recognise_header(s) == HeaderResult::Refused) return;
  }

  const int signal = received.signalLevel;
  const int squelch = s.squelch_level();
  if (cm.headerOpen.load() && signal < squelch) {
    if (cm.sentenceLength < CallModeState::kSentenceMaxChars) {
      cm.sentence[static_cast<std::size_t>(cm.sentenceLength++)] = static_cast<char>(c);
    }
  }
  if (c == 8) cm.endMarkSeen = true;
  if (c == ' ') cm.endMarkSeen = false;
  if ((signal > squelch && cm.headerOpen.load()) || cm.endMarkSeen) {
    cm.endMarkSeen = false;
    end_sentence(s);
  }
}

}  // namespace quorvel
