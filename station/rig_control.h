// Rig control: how the radio is keyed (DTR and RTS, or CAT commands), the
// table of rigs with their CAT commands, the commands from the SetupFile,
// and the logic of the "PTT/CAT settings" dialog.
//
// The serial port itself is the station's SerialLine (StationPorts::serial);
// a station without one simply keys nothing. Everything here runs on the
// window thread.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "station/hamlib_dialog.h"
#include "rig/hamlib_settings.h"

namespace quorvel {

class Station;

// How a CAT command of one direction is sent.
enum class CatKind { None, Frame, Text };

struct RadioLink {
  // 0: key with DTR and RTS; 1: key with CAT commands. Not saved.
  std::int32_t pttMode = 0;
  // 1: the CAT commands come from catTxCommand and catRxCommand. Not saved.
  std::int32_t catFromFile = 0;
  // The kind of each direction's command. The rig list always sets both
  // alike; commands from the SetupFile may differ, and each direction is then
  // sent as its own kind.
  CatKind txKind = CatKind::None;
  CatKind rxKind = CatKind::None;
  std::array<std::uint8_t, 80> txFrame{};
  std::int32_t txFrameLength = 0;
  std::array<std::uint8_t, 80> rxFrame{};
  std::int32_t rxFrameLength = 0;
  std::string txText;
  std::string rxText;
  // The Hamlib choices (hamlib_dialog.h), read from their own file when
  // first needed; a note about a damaged file waits for the dialog.
  HamlibSettings hamlib;
  bool hamlibLoaded = false;
  std::string hamlibNote;
};

struct RigEntry {
  const char* listText;  // begins with the rig's value in two hexadecimal digits
};
inline constexpr std::array<RigEntry, 17> RigTable = {{
    {"66,ICOM 746PRO"},
    {"56,ICOM 746"},
    {"5C,ICOM 756PRO"},
    {"64,ICOM 756PRO II"},
    {"6E,ICOM 756PRO III"},
    {"88,ICOM 7100"},
    {"76,ICOM 7200"},
    {"6A,ICOM 7800"},
    {"70,ICOM 7000"},
    {"7A,ICOM 7600"},
    {"74,ICOM 770"},
    {"80,ICOM 7410"},
    {"00,Kenwood (older models)"},
    {"01,Kenwood (newer models)"},
    {"02,Yaesu (FTDX3000 etc)"},
    {"03,Yaesu (FT1000 etc)"},
    {"04,Yaesu (FT847 etc)"},
}};

// Two characters read as a base-16 number: leading white space skipped, an
// optional sign, then hexadecimal digits up to the first other character;
// no digits give 0.
long parse_hex_pair(std::string_view two);

// Sets the CAT commands for a rig value (the number in front of its list
// text): above 0x50 an ICOM CI-V frame with that address; 0, 1, 2 the
// Kenwood and Yaesu texts; 3, 4 the Yaesu five-byte frames; anything else
// changes nothing.
void apply_rig_choice(RadioLink& radio, unsigned long value);

// With catFromFile: the CAT commands from the SetupFile replace those of the
// rig list. A command without an upper-case hexadecimal digit is text; any
// other is read as pairs of hexadecimal digits (an odd last character is
// dropped).
void apply_cat_file(Station& station);

// Key and release the radio: through Hamlib when the Hamlib entry was
// applied (hamlib_dialog.h); otherwise the CAT command of the direction, or
// DTR then RTS raised (lowered). Nothing when no port is open; errors are
// ignored. Keying by CAT first hands the line the receive command, which a
// line kept in a helper process writes should the program end while the
// radio is keyed. A port that closes itself meanwhile (its helper ended or
// did not answer in time: isolated_rig.h) is reported once by the message
// "Comport already open or no comport available" and not used again.
void key_radio(Station& station);
void unkey_radio(Station& station);

struct SerialSettings;
// Opens the station's serial line with these settings (closing a port opened
// before). False when the station has no line or the port cannot be opened.
bool open_comport(Station& station, const SerialSettings& settings);
// Writes the bytes when a port is open; the result is ignored.
void write_comport(Station& station, const std::uint8_t* bytes, std::size_t count);

// ---- The "PTT/CAT settings" dialog (the window shows it; this is its logic) ----

enum class PttMethod { None, Ptt, Cat, CatFromFile };

inline constexpr const char* kComportErrorCaption = "Comport Error";
inline constexpr const char* kComportOpenError = "Comport already open or no comport available";
inline constexpr const char* kClearDtrError = "Error Clearing DTR";
inline constexpr const char* kClearRtsError = "Error Clearing CTS";

struct PttCatDialogState {
  PttMethod method = PttMethod::None;  // the radio button checked on opening
  std::vector<std::string> ports;      // "COM0" .. "COM99"
  int portSelection = -1;              // comPort, or -1 outside the list
  std::vector<std::string> rigs;       // the RigTable texts, then the Hamlib entry
  int rigSelection = -1;               // rigIndex, or -1 outside the list
  HamlibDialogState hamlib;            // the fields of the Hamlib entry
};

// What the dialog shows when it opens.
PttCatDialogState ptt_cat_dialog_open(Station& station);
// A radio button was clicked: takes effect at once, whatever closes the dialog.
void ptt_cat_choose(Station& station, PttMethod method);
// "Apply" with the port list's position and text and the rig list's position
// (-1: no entry selected). Opens the port and applies the rig choice. Returns
// true when the dialog closes, false when it stays open (the port could not
// be opened; the message has been shown). A port that opened but could not
// take every line setting is reported by one message naming the setting.
// The Hamlib entry goes to ptt_cat_apply_hamlib with the stored choices.
bool ptt_cat_apply(Station& station, int portPosition, const std::string& portName, int rigPosition);
// The dialog has closed, however ("Apply", "Cancel", close box): the CAT
// commands of the SetupFile are prepared.
void ptt_cat_dialog_closed(Station& station);

// At the end: the radio is released if still keyed, the serial line and a
// Hamlib connection are closed.
void close_radio_ports(Station& station);

}  // namespace quorvel
