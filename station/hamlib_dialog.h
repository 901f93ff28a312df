// The Hamlib entry of the "PTT/CAT settings" dialog: the last entry of its
// rig list, after the seventeen radios of the RigTable (so the stored
// rigIndex of those keeps its meaning). With it applied, the radio is keyed
// through the station's HamlibPort (StationPorts::hamlib) instead of the
// serial line, at the same moments: key_radio and unkey_radio. The three
// keying buttons of the dialog then do not matter (Hamlib's PTT type says
// how the radio is keyed); the window may grey them while it is selected.
//
// The Hamlib choices are read from their own file the first time the dialog
// opens and written at every "Apply" with the Hamlib entry, whatever the
// outcome (like the port choice). Everything here runs on the window thread.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "rig/hamlib_port.h"
#include "rig/hamlib_settings.h"

namespace quorvel {

class Station;

inline constexpr int kHamlibRigPosition = 17;
inline constexpr const char* kHamlibRigListText = "Hamlib (any radio, or rigctld)";

// What the Hamlib part of the dialog shows on opening.
struct HamlibDialogState {
  bool available = false;             // the station has a HamlibPort
  HamlibSettings settings;            // the fields
  std::vector<RigModel> models;       // for the model list, by number
  int modelSelection = -1;            // position of settings.model in `models`, -1 if absent
  std::vector<std::string> pttTypes;  // "CAT", "DTR", "RTS", "CM108", in HamlibPtt order
  std::vector<std::string> serialPorts;  // offered for the radio's port and DTR/RTS (hamlib_port_names)
  std::vector<std::string> hidDevices;   // offered for CM108: /dev/hidraw0 ...
  std::string note;                   // one line about a damaged settings file, else empty
  std::string lastError;              // why the last connection or keying failed, else empty
};

HamlibDialogState hamlib_dialog_open(Station& station);

// The serial ports offered for a radio: the links in /dev/serial/by-id (by
// name; they stay the same whatever socket the radio is plugged into), then
// the ttyUSB and ttyACM devices none of them points at, in numeric order.
// And the CM108 GPIO devices: /dev/hidrawN in numeric order. `devRoot`
// replaces /dev (tests).
std::vector<std::string> hamlib_port_names(const std::filesystem::path& devRoot = "/dev");
std::vector<std::string> hamlib_hid_names(const std::filesystem::path& devRoot = "/dev");

// At start, when the stored rig choice is the Hamlib entry: the stored
// Hamlib choices are connected, so the radio is keyed as in the last run
// without "Apply". A radio that cannot be reached is not reported here (the
// "PTT/CAT settings" dialog follows and shows why); false then. Nothing
// when another entry is stored or a Hamlib connection is open already.
bool hamlib_connect_at_start(Station& station);

// Why the last connection or keying through Hamlib failed; empty after a
// success or without a HamlibPort.
std::string hamlib_last_error(Station& station);

// The Hamlib choices of the station (read from their file the first time).
const HamlibSettings& hamlib_settings(Station& station);

// "Apply" with the Hamlib entry selected and the Hamlib fields as the
// operator left them: comPort takes the port position, the fields are kept
// and saved, the serial line and a Hamlib connection made before are
// closed, and the radio is connected through Hamlib. On failure the message
// "Comport already open or no comport available" (caption "Comport Error")
// is shown and false returned: the dialog stays open and rigIndex keeps its
// old value; hamlib_dialog_open's lastError says why. On success rigIndex
// is the Hamlib entry, the TransmitPane gets the focus and true is returned.
bool ptt_cat_apply_hamlib(Station& station, int portPosition, const HamlibSettings& fields);

// Keys or releases the radio through Hamlib when a Hamlib connection is
// open (errors ignored, like the serial line's); returns whether it was.
bool hamlib_key_radio(Station& station, bool on);

// Closes a Hamlib connection (releasing the radio if it keyed it).
void close_hamlib(Station& station);

}  // namespace quorvel
