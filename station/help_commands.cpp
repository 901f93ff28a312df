/*
 * Maps the Help and Soundcard menu commands to requests to the station's window: the sound
 * settings, the two help documents and the About box. Any other command returns false so the
 * caller can try another handler; after a handled one, the keyboard focus goes back to the
 * transmit pane.
 */
#include "station/help_commands.h"

#include "common/commands.h"
#include "station/station.h"

namespace quorvel {

const char* const kAboutText =
    "IFK sender/receiver with:\n"
    "- 28/32 varicode v3.0\n"
    "- serial port PTT\n"
    "- CAT rig control for PTT\n"
    "- universal CAT support for all rigs via manual entry\n"
    "- selectable waterfall colour\n"
    "- selectable soundcard while program is running\n"
    "- mouse clickable squelch\n"
    "- sentence mode with CSMA\n"
    "- file transfer\n"
    "- tabs with monitor,heard list etc, etc \n"
    "\n"
    "This version 13 February 2015\n"
    "\n"
    "This version uses 6, 4.5, 3 and 2 baud\n";

bool handle_help_command(Station& s, int command) {
  switch (command) {
    case kCmdAudioDevices: s.ui().open_audio_settings(); break;
    // Bare names: the window finds the program's own documents.
    case kCmdJvkHelp: s.ui().open_document(kJvkHelpDocument); break;
    case kCmdCallHelp: s.ui().open_document(kCallHelpDocument); break;
    case kCmdAbout: s.ui().message_box(kAboutCaption, kAboutText, MessageIcon::Information); break;
    default: return false;
  }
  // Reached only for handled commands, since the default case returns before it.
  s.ui().focus_transmit_pane();
  return true;
}

}  // namespace quorvel
