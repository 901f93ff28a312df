#include "transmitter/hamlib_dialog.h"

#include <algorithm>

#include "station/station.h"
#include "transmitter/rig_control.h"
#include "transmitter/serial_line.h"

namespace quorvel {

namespace {

HamlibPort* hamlib_port(Station& s) { return s.ports().hamlib; }

void load_once(Station& s) {
  RadioLink& r = s.radio;
  if (r.hamlibLoaded) return;
  r.hamlib = load_hamlib_settings(s.ports().folder, r.hamlibNote);
  r.hamlibLoaded = true;
}

}  // namespace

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
  s.radio.hamlibNote.clear();
  for (HamlibPtt p : {HamlibPtt::Cat, HamlibPtt::Dtr, HamlibPtt::Rts, HamlibPtt::Cm108})
    d.pttTypes.emplace_back(hamlib_ptt_name(p));
  if (HamlibPort* port = hamlib_port(s)) {
    d.available = true;
    d.models = port->models();
    d.lastError = port->last_error();
    const auto it =
        std::find_if(d.models.begin(), d.models.end(), [&](const RigModel& m) { return m.number == d.settings.model; });
    if (it != d.models.end()) d.modelSelection = static_cast<int>(it - d.models.begin());
  }
  return d;
}

bool ptt_cat_apply_hamlib(Station& s, int portPosition, const HamlibSettings& fields) {
  {
    std::lock_guard lock(s.mutex);
    s.setup.comPort = portPosition;
  }
  load_once(s);
  s.radio.hamlib = fields;
  (void)save_hamlib_settings(s.ports().folder, fields);

  // Whatever keyed the radio before lets go of it first: Hamlib may need
  // the very port the serial line held.
  if (SerialLine* line = s.ports().serial) line->close();
  close_hamlib(s);
  HamlibPort* port = hamlib_port(s);
  if (!port || !port->open(fields)) {
    s.ui().message_box(kComportErrorCaption, kComportOpenError, MessageIcon::Warning);
    return false;
  }
  {
    std::lock_guard lock(s.mutex);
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
  return true;
}

void close_hamlib(Station& s) {
  if (HamlibPort* port = hamlib_port(s)) port->close();
}

}  // namespace quorvel
