// The SerialLine port: the serial port that keys the radio, by its modem
// control lines (DTR and RTS) or by CAT commands written to it.
// Real: TermiosSerialLine, and IsolatedSerialLine (isolated_rig.h), which
// holds a TermiosSerialLine in a helper process. Tests: MemorySerialLine.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace quorvel {

struct SerialSettings {
  std::string portName;  // "COM1".."COM99" or a path under /dev/ (serial_device_for)
  int baudRate = 9600;
  int dataBits = 8;   // 5..8
  int stopBits = 1;   // 1 or 2
  char parity = 'N';  // E, N or O, either case
  char flow = 'N';    // N: none; R: RTS/CTS; X: XON/XOFF (either case)
  int readTimeoutMs = 50;
  int writeTimeoutMs = 50;
  int inputBufferSize = 512;
  int outputBufferSize = 512;
};

// Whether the settings can be used at all: parity E/N/O, one or two stop
// bits, a known flow-control letter. An open with anything else fails before
// the device is touched. A speed or a character size the port cannot take
// does not stop the opening: the port still keys by DTR and RTS, and
// open_note() names what was not applied.
bool valid_serial_settings(const SerialSettings& settings);

// The note of an opening of `device` that could not apply `items` ("baud
// rate 12345", "data bits 9"); empty when there are none.
std::string unapplied_settings_note(const std::vector<std::string>& items, const std::string& device);

// The result of raising or lowering a modem control line. Pseudo-terminals
// and some USB adapters have no modem lines: the request is then Unsupported,
// which is not an error of the port.
enum class LineControl { Done, Unsupported, Failed };

class SerialLine {
 public:
  virtual ~SerialLine() = default;
  // Opens the named port exclusively with these settings, closing a port
  // opened before. Returns false when the port is absent, in use, or the
  // settings cannot be applied; no port is open then.
  virtual bool open(const SerialSettings& settings) = 0;
  // Closes the port (lowering DTR and RTS first). Nothing when none is open.
  virtual void close() = 0;
  virtual bool is_open() const = 0;
  // Writes the bytes, waiting at most the write time-out. Returns true when
  // all were written.
  virtual bool write(const std::uint8_t* bytes, std::size_t count) = 0;
  virtual LineControl set_dtr(bool on) = 0;
  virtual LineControl set_rts(bool on) = 0;
  // After a successful open: one line naming the settings the port could not
  // take ("Cannot set baud rate 12345 on /dev/ttyUSB0; ..."), or empty when
  // every setting was applied.
  virtual std::string open_note() const { return {}; }
  // The CAT command that releases the radio, for a line that can release it
  // when the program ends without doing so itself (a kill, a crash): it
  // then writes these bytes and lowers DTR and RTS. Lines that end with the
  // program ignore it.
  virtual void set_release_command(const std::vector<std::uint8_t>& bytes) { (void)bytes; }
};

// The device behind a port name. "COM1".."COM99" are the machine's serial
// devices in a stable order: /dev/serial/by-id/* (by name, links resolved),
// then ttyUSB*, ttyACM*, ttyS* in numeric order, each device once; "COMn" is
// the n-th of them. "COM0" never exists. A path under /dev/ is taken as it
// stands. Anything else has no device (an empty path).
// `devRoot` replaces /dev when listing the machine's devices (for tests).
std::vector<std::filesystem::path> serial_devices(const std::filesystem::path& devRoot = "/dev");

// The number after `prefix` in a device name ("ttyUSB12" -> 12), or -1.
long device_number(const std::string& name, const std::string& prefix);
std::filesystem::path serial_device_for(const std::string& name, const std::filesystem::path& devRoot = "/dev");

// A serial line in memory: records every open, write and modem-line change
// in order. A baud rate below 1 or a character size outside 5..8 opens with
// a note, as a real port does. For the tests and the simulated band.
class MemorySerialLine final : public SerialLine {
 public:
  struct Event {
    enum Kind { Open, Close, Write, Dtr, Rts } kind;
    std::vector<std::uint8_t> bytes;  // Write
    bool level = false;               // Dtr, Rts
    std::string portName;             // Open
  };
  std::vector<Event> events;
  bool dtr = false;
  bool rts = false;
  // Configuration: names that fail to open ("COM0" always fails), and what
  // the modem-line requests report.
  std::vector<std::string> missingPorts;
  LineControl modemLines = LineControl::Done;
  SerialSettings lastSettings;

  bool open(const SerialSettings& settings) override;
  void close() override;
  bool is_open() const override { return open_; }
  bool write(const std::uint8_t* bytes, std::size_t count) override;
  LineControl set_dtr(bool on) override;
  LineControl set_rts(bool on) override;
  std::string open_note() const override { return note_; }

  // The bytes of every write, concatenated.
  std::vector<std::uint8_t> written() const;
  // The events as short texts: "open COM3", "write FE FE 76", "dtr 1", "rts 0", "close".
  std::vector<std::string> log() const;

 private:
  bool open_ = false;
  std::string note_;
};

}  // namespace quorvel
