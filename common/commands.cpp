/*
 * Builds the station's command table as one constexpr array of CommandEntry values, and offers two
 * lookups over it. Small helpers fill in the fields that a kind of entry always has. command_table
 * hands out the whole array in display order, and find_command scans it by id. The header's
 * check-group walk uses both: it finds the chosen entry's group, then visits every entry with that
 * group in table order. So the order here is both the order the menus are built in and the order
 * the marks are set in.
 */
#include "common/commands.h"

#include <array>

namespace quorvel {

namespace {

using P = CommandPlace;
using O = CommandOwner;

// A plain menu entry: group 0, not checkable and unchecked at start. The owner is the station
// unless one is given, as for the dialogs the window carries out.
constexpr CommandEntry item(int id, const char* menu, const char* label, O owner = O::Core) {
  return {id, P::Menu, menu, label, 0, false, false, owner};
}
// A checkable entry of a check group, always carried out by the core. In the table, each group has
// exactly one entry whose `checked` is true.
constexpr CommandEntry radio(int id, const char* menu, const char* label, int group, bool checked) {
  return {id, P::Menu, menu, label, group, checked, true, O::Core};
}
// Id 0 and group 0, so find_command never returns a separator and no check group reaches one.
constexpr CommandEntry separator(const char* menu) { return {0, P::Separator, menu, "", 0, false, false, O::Core}; }
// A picture button: empty menu path and label, no group, owned by the core.
constexpr CommandEntry button(int id) { return {id, P::Button, "", "", 0, false, false, O::Core}; }

// Check groups.
enum : int {
  // Must stay first so that its value is 0, which CommandEntry uses for "no group". The other
  // groups are only compared for equality.
  kNone,
  kSoundGroup,
  kAgcGroup,
  kAveragingGroup,
  kHitGroup,
  kMarkerGroup,
  kWaterfallSpeedGroup,
  kColourGroup,
  kTextColourGroup,
  kStampGroup,
  kSpeedGroup
};

// Both hit-parade entries use this one string, so their menu paths are the same.
constexpr const char* kHitParadeMenu = "Options/Peaks \"hit parade\" count";

// The element type and the size are deduced from the entries. Every id in the table is distinct,
// so a lookup by id has at most one answer.
constexpr std::array kTable = {
    item(kCmdHeardLogOpen, "File", "Open Heard station log"),
    // Gives the HeardLog a time-stamped name, so that a new one starts.
    item(kCmdHeardLogRename, "File", "Rename Heard station log"),
    separator("File"),
    item(kCmdFileToSend, "File", "File to send", O::Window),
    separator("File"),
    // The "Log QSO" dialog (Ctrl+L in the window) and the logging settings.
    item(kCmdLogQso, "File", "Log QSO...", O::Window),
    item(kCmdLoggingSettings, "File", "Logging settings...", O::Window),

    // Toggles its own check mark; not a radio group.
    CommandEntry{kCmdCallModeOnOff, P::Menu, "QUORVEL", "QUORVEL On/Off", 0, false, true, O::Core},
    separator("QUORVEL"),
    radio(kCmdSound1, "QUORVEL/SOUND interval", "1 minute", kSoundGroup, false),
    radio(kCmdSound10, "QUORVEL/SOUND interval", "10 minutes", kSoundGroup, false),
    radio(kCmdSound30, "QUORVEL/SOUND interval", "30 minutes", kSoundGroup, true),
    separator("QUORVEL"),
    CommandEntry{kCmdCqPrint, P::Menu, "QUORVEL", "CQCQCQ print ON", 0, true, true, O::Core},

    item(kCmdCallsign, "Options", "Callsign", O::Window),
    separator("Options"),
    item(kCmdLocation, "Options", "Location", O::Window),
    separator("Options"),
    radio(kCmdAgcOff, "Options/AGC", "Off", kAgcGroup, false),
    radio(kCmdAgcFast, "Options/AGC", "Fast", kAgcGroup, false),
    radio(kCmdAgcSlow, "Options/AGC", "Slow", kAgcGroup, true),
    separator("Options"),
    radio(kCmdAveragingFast, "Options/Symbol Averaging", "Fast", kAveragingGroup, true),
    radio(kCmdAveragingSlow, "Options/Symbol Averaging", "Slow", kAveragingGroup, false),
    separator("Options"),
    radio(kCmdHitParade3, kHitParadeMenu, "At least 3", kHitGroup, true),
    radio(kCmdHitParade6, kHitParadeMenu, "At least 6", kHitGroup, false),
    separator("Options"),
    // Toggles its own check mark.
    CommandEntry{kCmdDeepReceiver, P::Menu, "Options", "Deep receiver", 0, false, true, O::Core},

    radio(kCmdMarkerOn, "Display/Symbol marker", "On", kMarkerGroup, true),
    radio(kCmdMarkerOff, "Display/Symbol marker", "Off", kMarkerGroup, false),
    separator("Display"),
    radio(kCmdWaterfallFast, "Display/Waterfall speed", "Fast", kWaterfallSpeedGroup, false),
    radio(kCmdWaterfallSlow, "Display/Waterfall speed", "Slow", kWaterfallSpeedGroup, true),
    separator("Display"),
    radio(kCmdWaterfallBlue, "Display/Waterfall colour", "Blue", kColourGroup, true),
    radio(kCmdWaterfallGreen, "Display/Waterfall colour", "Green", kColourGroup, false),
    separator("Display"),
    radio(kCmdTextColourOn, "Display/Text colour", "ON", kTextColourGroup, true),
    radio(kCmdTextColourOff, "Display/Text colour", "OFF", kTextColourGroup, false),
    separator("Display"),
    radio(kCmdTimestampOn, "Display/10 minute timestamp", "ON", kStampGroup, true),
    radio(kCmdTimestampOff, "Display/10 minute timestamp", "OFF", kStampGroup, false),

    item(kCmdAudioDevices, "Soundcard", "Audio devices"),
    separator("Soundcard"),
    item(kCmdSelectSoundcard, "Soundcard", "Select soundcard", O::Window),

    CommandEntry{kCmdPttCat, P::MenuBar, "", "PTT/CAT", 0, false, false, O::Window},

    radio(kCmdSpeed6, "Speed", "6 baud", kSpeedGroup, true),
    separator("Speed"),
    radio(kCmdSpeed45, "Speed", "4.5 baud", kSpeedGroup, false),
    separator("Speed"),
    radio(kCmdSpeed3, "Speed", "3 baud", kSpeedGroup, false),
    separator("Speed"),
    radio(kCmdSpeed2, "Speed", "2 baud", kSpeedGroup, false),

    item(kCmdJvkHelp, "Help", "JVK Help"),
    separator("Help"),
    item(kCmdCallHelp, "Help", "QUORVEL Help"),
    separator("Help"),
    item(kCmdAbout, "Help", "About..."),

    CommandEntry{kCmdCopy, P::Popup, "RX screen edit", "Copy", 0, false, false, O::Window},
    CommandEntry{kCmdPaste, P::Popup, "RX screen edit", "Paste", 0, false, false, O::Window},
    CommandEntry{kCmdSelectAll, P::Popup, "RX screen edit", "Select All", 0, false, false, O::CoreThenWindow},

    button(kCmdTx),
    button(kCmdRx),
    button(kCmdPause),
    button(kCmdQtc),
    button(kCmdQth),
    button(kCmdCallMode),
    button(kCmdCq),
    button(kCmdSound),
    button(kCmdMsgRx),

    CommandEntry{kCmdHeardSelect, P::Control, "", "", 0, false, false, O::Window},
};

}  // namespace

std::span<const CommandEntry> command_table() { return kTable; }

const CommandEntry* find_command(int id) {
  // Every separator carries id 0; without this check, the first separator would be returned.
  if (id == 0) return nullptr;
  for (const CommandEntry& e : kTable)
    if (e.id == id) return &e;
  // An unknown id gives null, which for_each_in_check_group treats as a command outside any group.
  return nullptr;
}

}  // namespace quorvel
