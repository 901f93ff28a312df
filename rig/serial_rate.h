// The line settings of an open serial device through the kernel's termios2
// interface (TCGETS2/TCSETS2), which also carries speeds that have no B*
// constant (14400, 128000, 256000 ...). Kept apart from <termios.h>: the
// kernel's own termios header, needed here, cannot live beside it.
#pragma once

namespace quorvel {

// Sets input and output speed of the open device `fd` to `baud` (any
// positive rate, the driver choosing its nearest divisor). False when the
// kernel or the driver refuses it.
bool set_serial_speed(int fd, int baud);

// The settings the device holds now, as the driver reports them.
struct SerialReadback {
  int speed = 0;       // output speed in baud
  int inputSpeed = 0;  // input speed in baud
  int dataBits = 0;    // 5..8
  int stopBits = 0;    // 1 or 2
  char parity = 'N';   // N, E or O
};
bool read_serial_settings(int fd, SerialReadback& out);

}  // namespace quorvel
