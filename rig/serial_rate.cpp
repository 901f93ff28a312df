/*
 * Gets and sets a serial device's line settings through the kernel's termios2 ioctls, where a
 * speed is a plain number; each function returns false when an ioctl fails.
 */
#include "rig/serial_rate.h"

#include <asm/termbits.h>
#include <sys/ioctl.h>

namespace quorvel {

bool set_serial_speed(int fd, int baud) {
  if (baud <= 0) return false;
  struct termios2 t {};
  if (::ioctl(fd, TCGETS2, &t) != 0) return false;
  // Both speed fields, the output one and the input one shifted by IBSHIFT, are cleared and set to
  // BOTHER, so the driver takes the rates from c_ispeed and c_ospeed.
  t.c_cflag &= ~static_cast<tcflag_t>(CBAUD | (CBAUD << IBSHIFT));
  t.c_cflag |= BOTHER | (BOTHER << IBSHIFT);
  t.c_ispeed = static_cast<speed_t>(baud);
  t.c_ospeed = static_cast<speed_t>(baud);
  return ::ioctl(fd, TCSETS2, &t) == 0;
}

bool read_serial_settings(int fd, SerialReadback& out) {
  struct termios2 t {};
  if (::ioctl(fd, TCGETS2, &t) != 0) return false;
  out.speed = static_cast<int>(t.c_ospeed);
  out.inputSpeed = static_cast<int>(t.c_ispeed);
  switch (t.c_cflag & CSIZE) {
    case CS5: out.dataBits = 5; break;
    case CS6: out.dataBits = 6; break;
    case CS7: out.dataBits = 7; break;
    default: out.dataBits = 8; break;
  }
  out.stopBits = (t.c_cflag & CSTOPB) ? 2 : 1;
  out.parity = !(t.c_cflag & PARENB) ? 'N' : (t.c_cflag & PARODD) ? 'O' : 'E';
  return true;
}

}  // namespace quorvel
