// Helpers shared by the files of the selective-calling layer.
#pragma once

#include <cstddef>
#include <string_view>

#include "common/commands.h"

namespace quorvel {

class CallModeServices;

namespace callmode_detail {

inline constexpr char kEndMark = 8;
inline constexpr const char* kHeardLogName = "Heardlog.txt";
inline constexpr const char* kVersionText = " QUORVEL beta v0.22";

// The own callsign copied into `out` (NUL-terminated,
// cut to fit). Returns its length.
int copy_own_callsign(CallModeServices& s, char* out, std::size_t size);

// ReplyDelay: (senderCheck + ownCheck) * 10 + base milliseconds.
int reply_delay(CallModeServices& s, int base);


// A click on the MsgRxButton made by the program after a file sentence: it
// turns a fresh message's picture ON, and never opens a file itself.
void msg_rx_program_click(CallModeServices& s);

// True when `name` (the bracketed name, brackets included, without ".txt")
// may become a file in the working folder.
bool safe_message_name(std::string_view name);

// Commands 201 and 202: open the HeardLog with the desktop, rename it.
void open_heard_log(CallModeServices& s);
void rename_heard_log(CallModeServices& s);

}  // namespace callmode_detail
}  // namespace quorvel
