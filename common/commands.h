// The command table: every menu entry, picture button and control command of
// the station, with its label, where it sits, its check group and start
// check mark, and who carries it out. The station dispatches by it, the
// scenario reader checks ids against it and the window builds its menus
// from it. Menu entries and buttons share one number space.
#pragma once

#include <cstdint>
#include <span>

namespace quorvel {

// ---- command ids ----
// File
inline constexpr int kCmdHeardLogOpen = 201;
inline constexpr int kCmdHeardLogRename = 202;
inline constexpr int kCmdFileToSend = 203;
// The logbook (logbook/): numbers of this program's own, beyond the
// original menus.
inline constexpr int kCmdLogQso = 4300;
inline constexpr int kCmdLoggingSettings = 4301;
// Soundcard
inline constexpr int kCmdAudioDevices = 212;
inline constexpr int kCmdSelectSoundcard = 4010;
// Help
inline constexpr int kCmdJvkHelp = 215;
inline constexpr int kCmdCallHelp = 216;
inline constexpr int kCmdAbout = 218;
// Picture buttons
inline constexpr int kCmdRx = 308;
inline constexpr int kCmdTx = 309;
inline constexpr int kCmdPause = 313;
inline constexpr int kCmdQtc = 314;
inline constexpr int kCmdCallMode = 315;
inline constexpr int kCmdCq = 316;
inline constexpr int kCmdSound = 317;
inline constexpr int kCmdMsgRx = 318;
inline constexpr int kCmdQth = 319;
// QUORVEL menu
inline constexpr int kCmdCallModeOnOff = 322;
inline constexpr int kCmdCqPrint = 323;
inline constexpr int kCmdSound1 = 324;
inline constexpr int kCmdSound10 = 325;
inline constexpr int kCmdSound30 = 326;
// The "RX screen edit" popup
inline constexpr int kCmdCopy = 327;
inline constexpr int kCmdPaste = 328;
inline constexpr int kCmdSelectAll = 329;
// The HeardList's selection change
inline constexpr int kCmdHeardSelect = 350;
// Options
inline constexpr int kCmdCallsign = 4050;
inline constexpr int kCmdLocation = 4052;
inline constexpr int kCmdAgcOff = 409;
inline constexpr int kCmdAgcFast = 410;
inline constexpr int kCmdAgcSlow = 411;
inline constexpr int kCmdAveragingFast = 4100;
inline constexpr int kCmdAveragingSlow = 4101;
inline constexpr int kCmdHitParade3 = 440;
inline constexpr int kCmdHitParade6 = 441;
// Display
inline constexpr int kCmdMarkerOn = 418;
inline constexpr int kCmdMarkerOff = 419;
inline constexpr int kCmdWaterfallFast = 412;
inline constexpr int kCmdWaterfallSlow = 413;
inline constexpr int kCmdWaterfallBlue = 451;
inline constexpr int kCmdWaterfallGreen = 452;
inline constexpr int kCmdTextColourOn = 453;
inline constexpr int kCmdTextColourOff = 454;
inline constexpr int kCmdTimestampOn = 460;
inline constexpr int kCmdTimestampOff = 461;
// The Options entry "Deep receiver" (not stored; every start uses the
// standard receiver).
inline constexpr int kCmdDeepReceiver = 4200;
// Menu bar
inline constexpr int kCmdPttCat = 4003;
// Speed
inline constexpr int kCmdSpeed6 = 445;
inline constexpr int kCmdSpeed45 = 446;
inline constexpr int kCmdSpeed3 = 447;
inline constexpr int kCmdSpeed2 = 448;

// Where a command is offered.
enum class CommandPlace : std::uint8_t {
  Menu,       // an entry of a menu-bar menu or submenu (`menu` is its path)
  MenuBar,    // an entry placed on the menu bar itself
  Separator,  // a line between entries of `menu` (id 0)
  Popup,      // the "RX screen edit" popup
  Button,     // a picture button
  Control,    // another control (the HeardList)
};

// Who carries a command out.
enum class CommandOwner : std::uint8_t {
  Core,            // the station, completely
  Window,          // the window: a dialog, the clipboard, a file chooser
  CoreThenWindow,  // the station first, then the window (Select All pauses first)
};

struct CommandEntry {
  int id;  // 0 for a separator
  CommandPlace place;
  const char* menu;   // path of menu names joined by '/', "" outside the menu bar
  const char* label;  // "" for buttons and controls
  int group;          // entries of one group behave as radio buttons; 0: none
  bool checkedAtStart;
  bool checkable;  // shows a check mark (radio groups and the toggle 323)
  CommandOwner owner;
};

// Every entry in display order: menu bar 501 first, then the popup, the
// buttons and the controls.
std::span<const CommandEntry> command_table();
// The entry of `id`, or null when no command has it (separators never match).
const CommandEntry* find_command(int id);

// Choosing an entry of a check group moves the mark to it: calls
// `mark(id, id == chosen)` for every entry of `chosen`'s group, in table
// order. Nothing for a command outside any group.
template <class Mark>
void for_each_in_check_group(int chosen, Mark&& mark) {
  const CommandEntry* c = find_command(chosen);
  if (!c || c->group == 0) return;
  for (const CommandEntry& e : command_table())
    if (e.group == c->group) mark(e.id, e.id == chosen);
}

// Puts the check mark on `chosen` and takes it from the other entries of its
// check group, through `ui.set_menu_check(id, checked)`.
template <class Ui>
void check_menu_entry(Ui& ui, int chosen) {
  for_each_in_check_group(chosen, [&ui](int id, bool checked) { ui.set_menu_check(id, checked); });
}

}  // namespace quorvel
