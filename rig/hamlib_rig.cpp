/*
 * Drives a radio through the Hamlib library behind the HamlibPort interface. open checks the
 * settings, builds a Hamlib handle for either the chosen model on a local device or Hamlib's
 * network model pointed at a rigctld, applies configuration values by name, then opens it, freeing
 * the handle on any failure. The handle, the keyed flag, the last error text and the description
 * of the open settings are the object's shared state. close releases PTT first if this object
 * keyed the radio. set_ptt, read_ptt and read_dial need a successful open and otherwise give an
 * error or nothing.
 */
#include "rig/hamlib_rig.h"

#include <hamlib/rig.h>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>

namespace quorvel {

namespace {

// Turns the handle stored as void* back into Hamlib's RIG type.
RIG* as_rig(void* p) { return static_cast<RIG*>(p); }

// Switches Hamlib's debug output off once per process, however many opens or threads reach here;
// open and hamlib_models both call it before using Hamlib.
void quiet_hamlib() {
  static std::once_flag once;
  std::call_once(once, [] { rig_set_debug(RIG_DEBUG_NONE); });
}

// Hamlib's text for an error code, one line.
std::string error_text(int code) {
  // A null text becomes "unknown error"; only the first line is kept, then trailing spaces and
  // full stops are stripped, and if nothing is left the numeric code is used instead.
  const char* t = rigerror2(code);
  std::string s = t ? t : "unknown error";
  const std::size_t end = s.find_first_of("\r\n");
  if (end != std::string::npos) s.resize(end);
  while (!s.empty() && (s.back() == ' ' || s.back() == '.')) s.pop_back();
  return s.empty() ? "error " + std::to_string(code) : s;
}

// Sets one of Hamlib's configuration values by name; false with `why` when
// Hamlib refuses it.
bool configure(RIG* rig, const char* name, const std::string& value, std::string& why) {
  // rig_set_conf takes a token, not a name, so the name is looked up first; an unknown name gives
  // RIG_CONF_END and a message naming it.
  const token_t token = rig_token_lookup(rig, name);
  if (token == RIG_CONF_END) {
    why = std::string("Hamlib has no setting ") + name;
    return false;
  }
  const int rc = rig_set_conf(rig, token, value.c_str());
  if (rc != RIG_OK) {
    why = std::string("Hamlib refused ") + name + " \"" + value + "\": " + error_text(rc);
    return false;
  }
  return true;
}

// Maps the PTT choice to Hamlib's ptt_type value names; a value outside the enum falls back to
// keying by CAT command.
const char* hamlib_ptt_type(HamlibPtt ptt) {
  switch (ptt) {
    case HamlibPtt::Cat: return "RIG";
    case HamlibPtt::Dtr: return "DTR";
    case HamlibPtt::Rts: return "RTS";
    case HamlibPtt::Cm108: return "CM108";
  }
  return "RIG";
}

// What the operator can check when opening failed: a device that is not
// there, or a rigctld that is not listening.
std::string open_hint(const HamlibSettings& s) {
  // For rigctld the hint is fixed. For the direct route the CAT device and, unless PTT is by CAT,
  // the PTT device are checked for read and write access; empty names are skipped, the first
  // failure is reported with the system's reason, and an empty string means no hint.
  if (s.route == HamlibRoute::Rigctld) return " (is a rigctld listening there?)";
  for (const std::string* device : {&s.device, &s.pttDevice}) {
    if (device->empty() || (device == &s.pttDevice && s.ptt == HamlibPtt::Cat)) continue;
    if (::access(device->c_str(), R_OK | W_OK) != 0) return " (" + *device + ": " + std::strerror(errno) + ")";
  }
  return {};
}

// Callback for rig_list_foreach: appends each model with missing maker or model names as empty
// strings; returning 1 keeps the iteration going.
int collect_model(const rig_caps* caps, rig_ptr_t data) {
  auto* out = static_cast<std::vector<RigModel>*>(data);
  out->push_back({static_cast<int>(caps->rig_model), caps->mfg_name ? caps->mfg_name : "",
                  caps->model_name ? caps->model_name : ""});
  return 1;  // go on
}

}  // namespace

HamlibRig::~HamlibRig() { close(); }

bool HamlibRig::open(const HamlibSettings& settings) {
  // Any earlier connection is closed first, so a failed open leaves no radio open and error_ holds
  // only this attempt's reason.
  close();
  error_.clear();
  quiet_hamlib();
  const std::string where = describe_hamlib(settings);
  if (const std::string problem = hamlib_settings_problem(settings); !problem.empty()) {
    error_ = problem;
    return false;
  }
  const bool network = settings.route == HamlibRoute::Rigctld;
  // The rigctld route ignores settings.model and always uses Hamlib's network model.
  const rig_model_t model = network ? RIG_MODEL_NETRIGCTL : static_cast<rig_model_t>(settings.model);
  RIG* rig = rig_init(model);
  if (!rig) {
    error_ = where + ": Hamlib knows no model " + std::to_string(model) + " (jvkmodem rigs lists them)";
    return false;
  }
  std::string why;
  bool ok = true;
  if (network) {
    // A host containing a colon is taken as an IPv6 address and bracketed, e.g. host ::1 with port
    // 4532 gives [::1]:4532.
    const bool v6 = settings.host.find(':') != std::string::npos;
    const std::string path = (v6 ? "[" + settings.host + "]" : settings.host) + ":" + std::to_string(settings.port);
    // The && chain stops at the first refused setting, leaving why with its message; the
    // one-second timeout with no retries bounds how long a silent rigctld can block.
    ok = configure(rig, "rig_pathname", path, why) && configure(rig, "timeout", "1000", why) &&
         configure(rig, "retry", "0", why);
  } else {
    // An empty device or a zero speed leaves Hamlib's own default; ptt_pathname is set only when a
    // line or GPIO pin keys the radio and a separate port is named.
    if (ok && !settings.device.empty()) ok = configure(rig, "rig_pathname", settings.device, why);
    if (ok && settings.speed > 0) ok = configure(rig, "serial_speed", std::to_string(settings.speed), why);
    if (ok) ok = configure(rig, "ptt_type", hamlib_ptt_type(settings.ptt), why);
    if (ok && settings.ptt != HamlibPtt::Cat && !settings.pttDevice.empty())
      ok = configure(rig, "ptt_pathname", settings.pttDevice, why);
  }
  if (!ok) {
    // rig_ is not set yet, so close could not free this handle; it is cleaned up here on each
    // failure path.
    rig_cleanup(rig);
    error_ = where + ": " + why;
    return false;
  }
  const int rc = rig_open(rig);
  if (rc != RIG_OK) {
    rig_cleanup(rig);
    error_ = where + ": " + error_text(rc) + open_hint(settings);
    return false;
  }
  // Only a fully opened handle is stored; keyed_ starts false since nothing has been keyed on this
  // connection.
  rig_ = rig;
  keyed_ = false;
  where_ = where;
  return true;
}

void HamlibRig::close() {
  if (!rig_) return;
  // A radio this port keyed is not left transmitting.
  if (keyed_) (void)set_ptt(false);
  // rig_close comes before rig_cleanup; resetting the fields makes is_open false and a second
  // close a no-op.
  rig_close(as_rig(rig_));
  rig_cleanup(as_rig(rig_));
  rig_ = nullptr;
  keyed_ = false;
  where_.clear();
}

bool HamlibRig::set_ptt(bool on) {
  if (!rig_) {
    error_ = "no radio is open";
    return false;
  }
  const int rc = rig_set_ptt(as_rig(rig_), RIG_VFO_CURR, on ? RIG_PTT_ON : RIG_PTT_OFF);
  if (rc != RIG_OK) {
    error_ = where_ + ": " + (on ? "keying" : "releasing") + " the radio failed: " + error_text(rc);
    // Keep trying to release on close after a failed release.
    if (on) keyed_ = true;
    return false;
  }
  // On success keyed_ follows the request, so only a confirmed release clears it.
  error_.clear();
  keyed_ = on;
  return true;
}

std::optional<bool> HamlibRig::read_ptt() {
  if (!rig_) return std::nullopt;
  ptt_t ptt = RIG_PTT_OFF;
  // A read error gives nothing rather than a guess; any state other than RIG_PTT_OFF counts as
  // keyed.
  if (rig_get_ptt(as_rig(rig_), RIG_VFO_CURR, &ptt) != RIG_OK) return std::nullopt;
  return ptt != RIG_PTT_OFF;
}

std::optional<DialReading> HamlibRig::read_dial() {
  if (!rig_) return std::nullopt;
  freq_t hz = 0;
  // A failed read, a zero frequency or a NaN (the !(hz > 0) form rejects it) gives nothing; the
  // mode is optional and stays empty when it cannot be read or is NONE.
  if (rig_get_freq(as_rig(rig_), RIG_VFO_CURR, &hz) != RIG_OK || !(hz > 0)) return std::nullopt;
  DialReading d;
  d.hz = static_cast<double>(hz);
  rmode_t mode = RIG_MODE_NONE;
  pbwidth_t width = 0;
  if (rig_get_mode(as_rig(rig_), RIG_VFO_CURR, &mode, &width) == RIG_OK && mode != RIG_MODE_NONE)
    if (const char* name = rig_strrmode(mode)) d.mode = name;
  return d;
}

std::vector<RigModel> HamlibRig::models() { return hamlib_models(); }

std::vector<RigModel> hamlib_models() {
  // The list does not change while the program runs.
  static const std::vector<RigModel> models = [] {
    quiet_hamlib();
    // All backends are loaded so the walk sees every model, then the list is sorted by number; the
    // function-local static is initialised once even with concurrent first callers.
    rig_load_all_backends();
    std::vector<RigModel> out;
    rig_list_foreach(collect_model, &out);
    std::sort(out.begin(), out.end(), [](const RigModel& a, const RigModel& b) { return a.number < b.number; });
    return out;
  }();
  return models;
}

}  // namespace quorvel
