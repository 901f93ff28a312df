// The commands of the "Help" and "Soundcard" menus that the station carries
// out by asking the desktop: help documents, the sound settings, the About
// box. Window thread.
#pragma once

namespace quorvel {

class Station;

inline constexpr const char* kJvkHelpDocument = "JVKhelp.htm";
inline constexpr const char* kCallHelpDocument = "CALLhelp.htm";
inline constexpr const char* kAboutCaption = "About QUORVEL beta v0.22";
extern const char* const kAboutText;

// Commands 212, 215, 216 and 218. False for any other command.
bool handle_help_command(Station& station, int command);

}  // namespace quorvel
