// The Trigger handlers of an ended sentence (receive thread).
#pragma once

#include <string_view>

#include "callmode/callmode_state.h"
#include "common/ui_types.h"

namespace quorvel {

class CallModeServices;

// An ended sentence as the Trigger handlers see it.
struct SentenceView {
  CallModeServices& station;
  CallModeState& cm;
  std::string_view own;  // the own callsign
  Rgb colour;            // the colour chosen for this sentence

  // The text of the sentence from position p up to its first NUL (empty
  // when p lies beyond it).
  std::string_view rest(int p) const;
  // The character at position p, or NUL beyond the text.
  char at(int p) const;
  // Prints a line feed, the sender's callsign, ":" and `text` into the
  // ReceivePane.
  void print(std::string_view text) const;
  // Joins up to three texts in the reply work buffer (valid until the next
  // compose).
  std::string_view compose(std::string_view a, std::string_view b = {}, std::string_view c = {}) const;
  int own_length() const { return static_cast<int>(own.size()); }
};

// "*": back to Active, reply "<sender> Active", print the text after it.
void trigger_wake_up(const SentenceView& v);
// ">", "<", "?", "^", "@", "&", "!", "~", "|".
void trigger_command(const SentenceView& v, char trigger);
// "#" for this station or "allcall#": the bracketed name starts at
// sentence position `namePos`.
void trigger_file(const SentenceView& v, int namePos, bool allStations);

}  // namespace quorvel
