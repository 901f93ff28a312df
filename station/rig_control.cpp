/*
 * Configures and drives how the radio is keyed: by DTR and RTS lines on the station's serial line,
 * by CAT commands written to it, or through Hamlib when that path reports it handled the request.
 * The PTT/CAT dialog's choices set pttMode and catFromFile. Applying the dialog opens the port and
 * fills the RadioLink commands from the chosen RigTable entry. Closing the dialog then lets
 * SetupFile commands overwrite them when catFromFile is 1. key_radio and unkey_radio read that
 * RadioLink state on each call.
 */
#include "station/rig_control.h"

#include <cstdio>

#include "station/station.h"
#include "rig/serial_line.h"

namespace quorvel {

namespace {

SerialLine* open_line(Station& s) {
  SerialLine* line = s.ports().serial;
  // Null both when the station has no line and when the line has closed, so callers skip writes
  // and line changes alike.
  return line && line->is_open() ? line : nullptr;
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads a file command of one direction into its frame or text.
CatKind read_cat_command(const std::string& command, std::array<std::uint8_t, 80>& frame, std::int32_t& frameLength,
                         std::string& text) {
  // "TX;" holds no upper-case hexadecimal digit and stays text; a command with even one such digit
  // is parsed as pairs.
  if (command.find_first_of("0123456789ABCDEF") == std::string::npos) {
    text = command;
    return CatKind::Text;
  }
  frame.fill(0);
  // For "A1B2C", 5/2 gives 2 pairs, A1 and B2, and the lone C is dropped; more than 80 pairs are
  // cut to 80.
  const std::size_t pairs = std::min<std::size_t>(command.size() / 2, frame.size());
  for (std::size_t i = 0; i < pairs; ++i)
    frame[i] = static_cast<std::uint8_t>(parse_hex_pair(std::string_view(command).substr(2 * i, 2)) & 0xFF);
  frameLength = static_cast<std::int32_t>(pairs);
  return CatKind::Frame;
}

std::vector<std::uint8_t> command_bytes(CatKind kind, const std::array<std::uint8_t, 80>& frame,
                                        std::int32_t frameLength, const std::string& text) {
  // A frame sends only its first frameLength bytes; None yields nothing, so send writes nothing.
  if (kind == CatKind::Frame) return {frame.begin(), frame.begin() + frameLength};
  if (kind == CatKind::Text) return {text.begin(), text.end()};
  return {};
}

void send(Station& s, CatKind kind, const std::array<std::uint8_t, 80>& frame, std::int32_t frameLength,
          const std::string& text) {
  const std::vector<std::uint8_t> bytes = command_bytes(kind, frame, frameLength, text);
  if (!bytes.empty()) write_comport(s, bytes.data(), bytes.size());
}

// A line that closed itself while keying (its rig-control helper ended or
// did not answer in time) is lost: the window says so once, and the radio
// is not keyed through it again until the dialog opens a port anew.
void report_lost(Station& s, SerialLine* line) {
  // Only a line that was open when fetched but has closed since triggers this, and later calls get
  // null from open_line, so the message appears once.
  if (line && !line->is_open()) s.ui().message_box(kComportErrorCaption, kComportOpenError, MessageIcon::Warning);
}

}  // namespace

long parse_hex_pair(std::string_view two) {
  // Only the first two characters count, so "66,ICOM 746PRO" reads as 0x66 and the rest is
  // ignored.
  std::string_view t = two.substr(0, 2);
  std::size_t i = 0;
  while (i < t.size() && (t[i] == ' ' || (t[i] >= '\t' && t[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
  long value = 0;
  // Parsing stops at the first character hex_digit rejects with -1.
  for (; i < t.size() && hex_digit(t[i]) >= 0; ++i) value = value * 16 + hex_digit(t[i]);
  return negative ? -value : value;
}

void apply_rig_choice(RadioLink& r, unsigned long value) {
  value &= 0xFFFFFFFFul;
  // 0x66 (102) takes this branch, giving two 8-byte frames whose third byte is 0x66.
  if (value > 0x50) {
    const std::uint8_t address = static_cast<std::uint8_t>(value & 0xFF);
    r.txFrame = {0xFE, 0xFE, address, 0xE0, 0x1C, 0x00, 0x01, 0xFD};
    r.rxFrame = {0xFE, 0xFE, address, 0xE0, 0x1C, 0x00, 0x00, 0xFD};
    r.txFrameLength = r.rxFrameLength = 8;
    r.txKind = r.rxKind = CatKind::Frame;
  } else if (value <= 2) {
    static const char* const tx[] = {"TX;", "TX1;", "TX1;"};
    static const char* const rx[] = {"RX;", "RX;", "TX0;"};
    r.txText = tx[value];
    r.rxText = rx[value];
    r.txKind = r.rxKind = CatKind::Text;
  } else if (value == 3 || value == 4) {
    if (value == 3) {
      r.txFrame = {0x00, 0x00, 0x00, 0x01, 0x0F};
      r.rxFrame = {0x00, 0x00, 0x00, 0x00, 0x0F};
    } else {
      r.txFrame = {0x00, 0x00, 0x00, 0x00, 0x08};
      r.rxFrame = {0x00, 0x00, 0x00, 0x00, 0x88};
    }
    r.txFrameLength = r.rxFrameLength = 5;
    r.txKind = r.rxKind = CatKind::Frame;
  }
}

void apply_cat_file(Station& s) {
  RadioLink& r = s.radio;
  // Without catFromFile the rig list commands stay as they are.
  if (r.catFromFile != 1) return;
  std::string tx, rx;
  {
    // The commands are copied under the lock and parsed after it is released.
    std::lock_guard lock(s.mutex);
    tx = s.setup.profile.catTxCommand;
    rx = s.setup.profile.catRxCommand;
  }
  r.txKind = read_cat_command(tx, r.txFrame, r.txFrameLength, r.txText);
  r.rxKind = read_cat_command(rx, r.rxFrame, r.rxFrameLength, r.rxText);
}

bool open_comport(Station& s, const SerialSettings& settings) {
  SerialLine* line = s.ports().serial;
  return line && line->open(settings);
}

void write_comport(Station& s, const std::uint8_t* bytes, std::size_t count) {
  if (SerialLine* line = open_line(s)) (void)line->write(bytes, count);
}

void key_radio(Station& s) {
  // When Hamlib reports it handled the keying, the serial line is not touched.
  if (hamlib_key_radio(s, true)) return;
  const RadioLink& r = s.radio;
  SerialLine* line = open_line(s);
  if (r.pttMode == 1) {
    // What releases the radio should this program end before it does.
    if (line) line->set_release_command(command_bytes(r.rxKind, r.rxFrame, r.rxFrameLength, r.rxText));
    send(s, r.txKind, r.txFrame, r.txFrameLength, r.txText);
  } else if (line) {
    // DTR and RTS keying clears any release command left from earlier CAT keying.
    line->set_release_command({});
    (void)line->set_dtr(true);
    (void)line->set_rts(true);
  }
  report_lost(s, line);
}

void unkey_radio(Station& s) {
  if (hamlib_key_radio(s, false)) return;
  const RadioLink& r = s.radio;
  SerialLine* line = open_line(s);
  if (r.pttMode == 1) {
    send(s, r.rxKind, r.rxFrame, r.rxFrameLength, r.rxText);
  } else if (line) {
    (void)line->set_dtr(false);
    (void)line->set_rts(false);
  }
  report_lost(s, line);
}

// ---- "PTT/CAT settings" ----

PttCatDialogState ptt_cat_dialog_open(Station& s) {
  PttCatDialogState d;
  const RadioLink& r = s.radio;
  // Combinations other than these three leave the method at None, so no button is checked.
  if (r.pttMode == 0 && r.catFromFile == 0)
    d.method = PttMethod::Ptt;
  else if (r.pttMode == 1 && r.catFromFile == 0)
    d.method = PttMethod::Cat;
  else if (r.pttMode == 1 && r.catFromFile == 1)
    d.method = PttMethod::CatFromFile;
  for (int i = 0; i < 100; ++i) {
    char name[16];
    // Builds "COM0" to "COM99"; 16 bytes hold the longest name.
    std::snprintf(name, sizeof name, "%s%d", "COM", i);
    d.ports.emplace_back(name);
  }
  for (const auto& rig : RigTable) d.rigs.emplace_back(rig.listText);
  d.rigs.emplace_back(kHamlibRigListText);
  d.hamlib = hamlib_dialog_open(s);
  const int port = s.setup.comPort;
  const int rig = s.setup.rigIndex;
  // A stored comPort of 100 or above, or below 0, selects nothing (-1).
  d.portSelection = port >= 0 && port < static_cast<int>(d.ports.size()) ? port : -1;
  d.rigSelection = rig >= 0 && rig < static_cast<int>(d.rigs.size()) ? rig : -1;
  return d;
}

void ptt_cat_choose(Station& s, PttMethod method) {
  RadioLink& r = s.radio;
  switch (method) {
    case PttMethod::Ptt:
      r.pttMode = 0;
      r.catFromFile = 0;
      break;
    case PttMethod::Cat:
      r.pttMode = 1;
      r.catFromFile = 0;
      break;
    case PttMethod::CatFromFile:
      r.pttMode = 1;
      r.catFromFile = 1;
      break;
    // None leaves both modes unchanged.
    case PttMethod::None: break;
  }
}

bool ptt_cat_apply(Station& s, int portPosition, const std::string& portName, int rigPosition) {
  if (rigPosition == kHamlibRigPosition) return ptt_cat_apply_hamlib(s, portPosition, hamlib_settings(s));
  SerialSettings settings;
  {
    std::lock_guard lock(s.mutex);
    // comPort is stored before the open, so it stays stored even if the open fails.
    s.setup.comPort = portPosition;
    settings.portName = portName;
    settings.baudRate = s.setup.baudRate;
    settings.dataBits = s.setup.dataBits;
    settings.stopBits = s.setup.stopBits;
    // An empty parity text becomes '\0'.
    settings.parity = s.setup.parity.empty() ? '\0' : s.setup.parity[0];
  }
  settings.flow = 'N';
  settings.readTimeoutMs = 50;
  settings.writeTimeoutMs = 50;
  settings.inputBufferSize = 512;
  settings.outputBufferSize = 512;

  SerialLine* line = s.ports().serial;
  // The previous port and any Hamlib connection are closed before the new open.
  if (line) line->close();
  close_hamlib(s);
  if (!open_comport(s, settings)) {
    s.ui().message_box(kComportErrorCaption, kComportOpenError, MessageIcon::Warning);
    return false;
  }
  // open_comport returned true, so line is non-null here.
  if (const std::string note = line->open_note(); !note.empty())
    s.ui().message_box(kComportErrorCaption, note, MessageIcon::Warning);
  // A port without modem lines (a pseudo-terminal, some USB adapters) cannot
  // have them cleared, and nothing is wrong with it: only real failures are
  // reported.
  if (line->set_dtr(false) == LineControl::Failed)
    s.ui().message_box(kComportErrorCaption, kClearDtrError, MessageIcon::Warning);
  if (line->set_rts(false) == LineControl::Failed)
    s.ui().message_box(kComportErrorCaption, kClearRtsError, MessageIcon::Warning);

  {
    std::lock_guard lock(s.mutex);
    s.setup.rigIndex = rigPosition;
  }
  // A position of -1 or beyond RigTable stores rigIndex but leaves the commands unchanged.
  if (rigPosition >= 0 && rigPosition < static_cast<int>(RigTable.size()))
    apply_rig_choice(
        s.radio, static_cast<unsigned long>(parse_hex_pair(RigTable[static_cast<std::size_t>(rigPosition)].listText)));
  s.ui().focus_transmit_pane();
  return true;
}

// Runs after any apply, so SetupFile commands take precedence over those of the rig list.
void ptt_cat_dialog_closed(Station& s) { apply_cat_file(s); }

void close_radio_ports(Station& s) {
  // A transmitter is not left keyed when the program ends.
  if (s.txrx.transmitting) unkey_radio(s);
  // Closing follows the release because unkey_radio needs the line still open to send its command.
  if (SerialLine* line = s.ports().serial) line->close();
  close_hamlib(s);
}

}  // namespace quorvel
