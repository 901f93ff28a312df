/*
 * Builds what the Hamlib part of the PTT/CAT dialog shows, and connects, keys and closes the radio
 * through the station's HamlibPort. The Hamlib settings live in s.radio and are read from their
 * file at most once, by load_once, which each entry point that uses them calls first. The port
 * lists come from scanning a device folder: by-id links first, then numbered ttyUSB and ttyACM
 * devices that no link already reaches. Applying stores the port position, saves the fields,
 * closes the serial line and any earlier Hamlib connection, and moves rigIndex to the Hamlib entry
 * only after the port opens; setup fields change only under the station mutex.
 */
#include "station/hamlib_dialog.h"

#include <algorithm>
#include <set>

#include "station/station.h"
#include "station/rig_control.h"
#include "rig/serial_line.h"

namespace quorvel {

namespace {

// Null when the station has no HamlibPort, so every caller checks the result before using it.
HamlibPort* hamlib_port(Station& s) { return s.ports().hamlib; }

// hamlibLoaded makes the file read happen once, so later calls keep the fields changed in memory
// by Apply instead of rereading them; any note about a damaged file is kept in hamlibNote for the
// dialog.
void load_once(Station& s) {
  RadioLink& r = s.radio;
  if (r.hamlibLoaded) return;
  r.hamlib = load_hamlib_settings(s.ports().folder, r.hamlibNote);
  r.hamlibLoaded = true;
}

// The devices of `devRoot` named prefix + number, in numeric order.
std::vector<std::filesystem::path> numbered(const std::filesystem::path& devRoot, const std::string& prefix) {
  // Pairs sort by number first, so ttyUSB10 follows ttyUSB2 instead of sorting between ttyUSB1 and
  // ttyUSB2 as names would; names for which device_number gives a negative number are left out.
  std::vector<std::pair<long, std::filesystem::path>> found;
  std::error_code ec;
  // A missing or unreadable folder sets ec and ends the loop with what was found so far, instead
  // of throwing.
  for (std::filesystem::directory_iterator it(devRoot, ec), end; !ec && it != end; it.increment(ec)) {
    const long n = device_number(it->path().filename().string(), prefix);
    if (n >= 0) found.emplace_back(n, it->path());
  }
  std::sort(found.begin(), found.end());
  std::vector<std::filesystem::path> out;
  for (auto& [n, p] : found) out.push_back(std::move(p));
  return out;
}

}  // namespace

std::vector<std::string> hamlib_port_names(const std::filesystem::path& devRoot) {
  namespace fs = std::filesystem;
  std::vector<std::string> out;
  // Holds the canonical targets of the by-id links, so a device already offered through a link is
  // not offered again under its tty name.
  std::set<fs::path> reached;
  std::vector<fs::path> byId;
  std::error_code ec;
  for (fs::directory_iterator it(devRoot / "serial" / "by-id", ec), end; !ec && it != end; it.increment(ec))
    byId.push_back(it->path());
  std::sort(byId.begin(), byId.end());
  for (const fs::path& p : byId) {
    out.push_back(p.string());
    // Each link is listed even when it cannot be resolved; it then just reaches no device.
    const fs::path real = fs::canonical(p, ec);
    if (!ec) reached.insert(real);
  }
  for (const char* prefix : {"ttyUSB", "ttyACM"})
    for (const fs::path& p : numbered(devRoot, prefix)) {
      const fs::path real = fs::canonical(p, ec);
      // An unresolvable device is compared by its own path. Example: by-id/usb-X pointing at
      // ../../ttyUSB0 puts /dev/ttyUSB0 into reached, so ttyUSB0 is skipped while ttyUSB1 is
      // listed.
      if (!reached.count(ec ? p : real)) out.push_back(p.string());
    }
  return out;
}

std::vector<std::string> hamlib_hid_names(const std::filesystem::path& devRoot) {
  std::vector<std::string> out;
  for (const auto& p : numbered(devRoot, "hidraw")) out.push_back(p.string());
  return out;
}

const HamlibSettings& hamlib_settings(Station& s) {
  load_once(s);
  return s.radio.hamlib;
}

HamlibDialogState hamlib_dialog_open(Station& s) {
  load_once(s);
  HamlibDialogState d;
  d.settings = s.radio.hamlib;
  // The note about a damaged file is shown once.
  d.note = std::move(s.radio.hamlibNote);
  // Clearing makes the moved-from string empty for sure, so the next opening shows no note.
  s.radio.hamlibNote.clear();
  for (HamlibPtt p : {HamlibPtt::Cat, HamlibPtt::Dtr, HamlibPtt::Rts, HamlibPtt::Cm108})
    d.pttTypes.emplace_back(hamlib_ptt_name(p));
  d.serialPorts = hamlib_port_names();
  d.hidDevices = hamlib_hid_names();
  if (HamlibPort* port = hamlib_port(s)) {
    d.available = true;
    d.models = port->models();
    d.lastError = port->last_error();
    const auto it =
        std::find_if(d.models.begin(), d.models.end(), [&](const RigModel& m) { return m.number == d.settings.model; });
    // Stays -1 when the stored model number is not among the port's models, or when there is no
    // port.
    if (it != d.models.end()) d.modelSelection = static_cast<int>(it - d.models.begin());
  }
  return d;
}

bool ptt_cat_apply_hamlib(Station& s, int portPosition, const HamlibSettings& fields) {
  {
    std::lock_guard lock(s.mutex);
    // The port position is stored even if the connection below fails.
    s.setup.comPort = portPosition;
  }
  load_once(s);
  // The result of saving is ignored; the fields stay in memory either way.
  s.radio.hamlib = fields;
  (void)save_hamlib_settings(s.ports().folder, fields);

  // Whatever keyed the radio before lets go of it first: Hamlib may need
  // the very port the serial line held.
  if (SerialLine* line = s.ports().serial) line->close();
  // Ends a connection from an earlier Apply before the new one is opened.
  close_hamlib(s);
  HamlibPort* port = hamlib_port(s);
  if (!port || !port->open(fields)) {
    s.ui().message_box(kComportErrorCaption, kComportOpenError, MessageIcon::Warning);
    return false;
  }
  {
    std::lock_guard lock(s.mutex);
    // Reached only after a successful open, so on failure rigIndex keeps its old value.
    s.setup.rigIndex = kHamlibRigPosition;
  }
  s.ui().focus_transmit_pane();
  return true;
}

bool hamlib_key_radio(Station& s, bool on) {
  HamlibPort* port = hamlib_port(s);
  if (!port || !port->is_open()) return false;
  (void)port->set_ptt(on);
  // A connection that closed itself (its rig-control helper ended or did
  // not answer in time) is lost: the window says so once, and the radio is
  // not keyed through it again until the dialog connects anew.
  if (!port->is_open()) s.ui().message_box(kComportErrorCaption, kComportOpenError, MessageIcon::Warning);
  // True means the connection was open when asked, even if set_ptt failed or the connection closed
  // during it.
  return true;
}

bool hamlib_connect_at_start(Station& s) {
  HamlibPort* port = hamlib_port(s);
  {
    std::lock_guard lock(s.mutex);
    // rigIndex is read under the mutex; the lock is released before the port is opened.
    if (s.setup.rigIndex != kHamlibRigPosition) return false;
  }
  if (!port || port->is_open()) return false;
  load_once(s);
  // A failure is not shown here; last_error keeps the reason for the dialog.
  return port->open(s.radio.hamlib);
}

std::string hamlib_last_error(Station& s) {
  HamlibPort* port = hamlib_port(s);
  return port ? port->last_error() : std::string();
}

void close_hamlib(Station& s) {
  if (HamlibPort* port = hamlib_port(s)) port->close();
}

}  // namespace quorvel
