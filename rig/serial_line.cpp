/*
 * Checks serial settings, maps port names such as "COM3" to devices under a device root, and
 * provides a serial line held in memory. serial_devices builds the numbered list that
 * serial_device_for indexes, so the device behind COMn depends on which devices exist at the
 * moment of the call. MemorySerialLine keeps an ordered event log that written() and log() read
 * back. Its close() lowers DTR and RTS through set_dtr and set_rts, so those changes are logged
 * before the Close event.
 */
#include "rig/serial_line.h"

#include <algorithm>
#include <cstdio>
#include <set>
#include <system_error>

namespace quorvel {

bool valid_serial_settings(const SerialSettings& s) {
  switch (s.parity) {
    case 'E':
    case 'e':
    case 'N':
    case 'n':
    case 'O':
    case 'o': break;
    default: return false;
  }
  if (s.stopBits != 1 && s.stopBits != 2) return false;
  switch (s.flow) {
    case 'N':
    case 'n':
    case 'R':
    case 'r':
    case 'X':
    case 'x': break;
    default: return false;
  }
  return true;
}

std::string unapplied_settings_note(const std::vector<std::string>& items, const std::string& device) {
  if (items.empty()) return {};
  std::string what;
  // Example: {"baud rate 12345", "data bits 9"} on COM3 gives "Cannot set baud rate 12345 and data
  // bits 9 on COM3; the port is open for DTR/RTS keying".
  for (std::size_t i = 0; i < items.size(); ++i) what += (i == 0 ? "" : " and ") + items[i];
  return "Cannot set " + what + " on " + device + "; the port is open for DTR/RTS keying";
}

namespace {

// "COMn" with one to four decimal digits: n; anything else -1.
int com_number(const std::string& name) {
  // A length of 4 to 7 allows one to four digits, so n stays at most 9999. "COM0" yields 0 and
  // "COM007" yields 7.
  if (name.size() < 4 || name.size() > 7 || name.compare(0, 3, "COM") != 0) return -1;
  int n = 0;
  for (std::size_t i = 3; i < name.size(); ++i) {
    if (name[i] < '0' || name[i] > '9') return -1;
    n = n * 10 + (name[i] - '0');
  }
  return n;
}

}  // namespace

// The number after `prefix` in a device name ("ttyUSB12" -> 12), or -1.
long device_number(const std::string& name, const std::string& prefix) {
  // At most six digits are allowed, so n cannot overflow. Only digits may follow the prefix, which
  // keeps "ttyS" from matching "ttyUSB0", since the U is not a digit.
  if (name.size() <= prefix.size() || name.size() > prefix.size() + 6 || name.compare(0, prefix.size(), prefix) != 0)
    return -1;
  long n = 0;
  for (std::size_t i = prefix.size(); i < name.size(); ++i) {
    if (name[i] < '0' || name[i] > '9') return -1;
    n = n * 10 + (name[i] - '0');
  }
  return n;
}

std::vector<std::filesystem::path> serial_devices(const std::filesystem::path& devRoot) {
  namespace fs = std::filesystem;
  std::vector<fs::path> out;
  std::set<fs::path> seen;
  auto add = [&](const fs::path& p) {
    std::error_code ec;
    // Resolving links turns a by-id link and the tty it points to into one entry, kept at its
    // first (by-id) position. A path that cannot be resolved, such as a dangling link, is skipped.
    const fs::path real = fs::canonical(p, ec);
    if (ec) return;
    if (seen.insert(real).second) out.push_back(real);
  };
  std::error_code ec;
  std::vector<fs::path> byId;
  for (fs::directory_iterator it(devRoot / "serial" / "by-id", ec), end; !ec && it != end; it.increment(ec))
    byId.push_back(it->path());
  std::sort(byId.begin(), byId.end(), [](const fs::path& a, const fs::path& b) { return a.filename() < b.filename(); });
  for (const auto& p : byId) add(p);
  for (const std::string prefix : {"ttyUSB", "ttyACM", "ttyS"}) {
    std::vector<std::pair<long, fs::path>> found;
    // The clear is needed: an error left by the previous listing, such as a missing by-id
    // directory, would end this loop before its first entry.
    ec.clear();
    for (fs::directory_iterator it(devRoot, ec), end; !ec && it != end; it.increment(ec)) {
      const long n = device_number(it->path().filename().string(), prefix);
      if (n >= 0) found.emplace_back(n, it->path());
    }
    // Sorting the (number, path) pairs puts ttyUSB2 before ttyUSB10, by number rather than by
    // text.
    std::sort(found.begin(), found.end());
    for (const auto& [n, p] : found) add(p);
  }
  return out;
}

std::filesystem::path serial_device_for(const std::string& name, const std::filesystem::path& devRoot) {
  if (name.rfind("/dev/", 0) == 0) {
    // A path as it stands, but only below /dev.
    const std::filesystem::path p = std::filesystem::path(name).lexically_normal();
    // lexically_normal folds "/dev/../etc/x" into "/etc/x", which fails the prefix test; any ".."
    // still left also rejects the name.
    if (p.string().rfind("/dev/", 0) != 0 || p.string().find("..") != std::string::npos) return {};
    return p;
  }
  const int n = com_number(name);
  if (n < 1) return {};
  const auto devices = serial_devices(devRoot);
  if (static_cast<std::size_t>(n) > devices.size()) return {};
  return devices[static_cast<std::size_t>(n) - 1];
}

// ---- MemorySerialLine ----

bool MemorySerialLine::open(const SerialSettings& settings) {
  // Closing first logs the previous port's close, so an open that fails leaves no port open.
  close();
  if (!valid_serial_settings(settings)) return false;
  if (com_number(settings.portName) == 0) return false;
  if (std::find(missingPorts.begin(), missingPorts.end(), settings.portName) != missingPorts.end()) return false;
  lastSettings = settings;
  open_ = true;
  std::vector<std::string> unapplied;
  if (settings.dataBits < 5 || settings.dataBits > 8)
    unapplied.push_back("data bits " + std::to_string(settings.dataBits));
  if (settings.baudRate < 1) unapplied.push_back("baud rate " + std::to_string(settings.baudRate));
  note_ = unapplied_settings_note(unapplied, settings.portName);
  events.push_back({Event::Open, {}, false, settings.portName});
  return true;
}

void MemorySerialLine::close() {
  if (!open_) return;
  // DTR and RTS are lowered while open_ is still true, because set_dtr and set_rts fail on a
  // closed line. When modemLines is not Done, no line events are logged here.
  set_dtr(false);
  set_rts(false);
  open_ = false;
  events.push_back({Event::Close, {}, false, {}});
}

bool MemorySerialLine::write(const std::uint8_t* bytes, std::size_t count) {
  if (!open_) return false;
  events.push_back({Event::Write, std::vector<std::uint8_t>(bytes, bytes + count), false, {}});
  return true;
}

LineControl MemorySerialLine::set_dtr(bool on) {
  if (!open_) return LineControl::Failed;
  if (modemLines != LineControl::Done) return modemLines;
  dtr = on;
  events.push_back({Event::Dtr, {}, on, {}});
  return LineControl::Done;
}

LineControl MemorySerialLine::set_rts(bool on) {
  if (!open_) return LineControl::Failed;
  if (modemLines != LineControl::Done) return modemLines;
  rts = on;
  events.push_back({Event::Rts, {}, on, {}});
  return LineControl::Done;
}

std::vector<std::uint8_t> MemorySerialLine::written() const {
  std::vector<std::uint8_t> out;
  for (const auto& e : events)
    if (e.kind == Event::Write) out.insert(out.end(), e.bytes.begin(), e.bytes.end());
  return out;
}

std::vector<std::string> MemorySerialLine::log() const {
  std::vector<std::string> out;
  for (const auto& e : events) {
    switch (e.kind) {
      case Event::Open: out.push_back("open " + e.portName); break;
      case Event::Close: out.push_back("close"); break;
      case Event::Dtr: out.push_back(e.level ? "dtr 1" : "dtr 0"); break;
      case Event::Rts: out.push_back(e.level ? "rts 1" : "rts 0"); break;
      case Event::Write: {
        std::string s = "write";
        for (std::uint8_t b : e.bytes) {
          char hex[4];
          // Four bytes hold a space, two hex digits and the terminator; the bytes FE 76 become
          // "write FE 76".
          std::snprintf(hex, sizeof hex, " %02X", b);
          s += hex;
        }
        out.push_back(s);
        break;
      }
    }
  }
  return out;
}

}  // namespace quorvel
