// TermiosSerialLine: a SerialLine on a Linux serial device (termios, ioctl).
//
// Opening: the device is opened without becoming the controlling terminal,
// locked (TIOCEXCL and an advisory flock, so a second program or a second
// line in this one is refused), put into raw mode with the given speed,
// character size, parity and stop bits. A speed without a B* constant goes
// through the kernel's arbitrary-rate interface (serial_rate.h). A speed or
// format the port refuses leaves it open (DTR/RTS keying needs neither) with
// a note naming what was not set. Linux raises DTR and RTS when a port
// is opened, which keys many radios, so they are lowered at once. close()
// lowers them itself before letting go of the port; and HUPCL is set, so
// that the kernel lowers them when it closes the port of a process that
// was killed or crashed (the last close of a port with HUPCL drops DTR and
// RTS; without it they stay as they were, keying the radio). Pseudo-
// terminals have no modem lines: the requests report Unsupported and the
// line still carries bytes.
// Buffer sizes have no counterpart on Linux and are ignored; writes wait at
// most the write time-out.
#pragma once

#include <optional>
#include <string>

#include "rig/serial_line.h"
#include "rig/serial_rate.h"

namespace quorvel {

class TermiosSerialLine final : public SerialLine {
 public:
  TermiosSerialLine() = default;
  ~TermiosSerialLine() override;
  TermiosSerialLine(const TermiosSerialLine&) = delete;
  TermiosSerialLine& operator=(const TermiosSerialLine&) = delete;

  bool open(const SerialSettings& settings) override;
  void close() override;
  bool is_open() const override { return fd_ >= 0; }
  bool write(const std::uint8_t* bytes, std::size_t count) override;
  LineControl set_dtr(bool on) override;
  LineControl set_rts(bool on) override;
  std::string open_note() const override { return note_; }

  // The device actually opened (empty when none).
  const std::filesystem::path& device() const { return device_; }
  // The line settings the open port holds now, as the driver reports them.
  std::optional<SerialReadback> read_back() const;

 private:
  LineControl modem_line(int bit, bool on);
  int fd_ = -1;
  int writeTimeoutMs_ = 50;
  std::filesystem::path device_;
  std::string note_;
};

}  // namespace quorvel
