#include "rig/termios_serial_line.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "rig/serial_rate.h"

namespace quorvel {

namespace {

speed_t speed_for(int baud) {
  switch (baud) {
    case 50: return B50;
    case 75: return B75;
    case 110: return B110;
    case 134: return B134;
    case 150: return B150;
    case 200: return B200;
    case 300: return B300;
    case 600: return B600;
    case 1200: return B1200;
    case 1800: return B1800;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    case 230400: return B230400;
    case 460800: return B460800;
    case 500000: return B500000;
    case 576000: return B576000;
    case 921600: return B921600;
    case 1000000: return B1000000;
    case 1152000: return B1152000;
    case 1500000: return B1500000;
    case 2000000: return B2000000;
    case 2500000: return B2500000;
    case 3000000: return B3000000;
    case 3500000: return B3500000;
    case 4000000: return B4000000;
    default: return B0;
  }
}

tcflag_t size_for(int bits) {
  switch (bits) {
    case 5: return CS5;
    case 6: return CS6;
    case 7: return CS7;
    default: return CS8;
  }
}

}  // namespace

TermiosSerialLine::~TermiosSerialLine() { close(); }

bool TermiosSerialLine::open(const SerialSettings& s) {
  close();
  if (!valid_serial_settings(s)) return false;
  const std::filesystem::path path = serial_device_for(s.portName);
  if (path.empty()) return false;

  int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  auto fail = [&] {
    ::close(fd);
    return false;
  };
  // Linux raised DTR and RTS while opening: lower them before anything else.
  int lines = TIOCM_DTR | TIOCM_RTS;
  (void)::ioctl(fd, TIOCMBIC, &lines);

  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode)) return fail();
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) return fail();
  termios t{};
  if (::tcgetattr(fd, &t) != 0) return fail();
  (void)::ioctl(fd, TIOCEXCL);

  // What cannot be applied leaves the port open: DTR/RTS keying needs
  // neither speed nor character format. The note names what was not set.
  std::vector<std::string> unapplied;
  const bool sizeOk = s.dataBits >= 5 && s.dataBits <= 8;
  if (!sizeOk) unapplied.push_back("data bits " + std::to_string(s.dataBits));
  ::cfmakeraw(&t);
  t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
  // HUPCL: when the port is closed for the last time, however (a kill or a
  // crash of the process that holds it), the kernel lowers DTR and RTS.
  t.c_cflag |= CLOCAL | CREAD | HUPCL | size_for(sizeOk ? s.dataBits : 8);
  if (s.parity == 'E' || s.parity == 'e') t.c_cflag |= PARENB;
  if (s.parity == 'O' || s.parity == 'o') t.c_cflag |= PARENB | PARODD;
  if (s.stopBits == 2) t.c_cflag |= CSTOPB;
  t.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
  if (s.flow == 'R' || s.flow == 'r') t.c_cflag |= CRTSCTS;
  if (s.flow == 'X' || s.flow == 'x') {
    t.c_iflag |= IXON | IXOFF;
    t.c_cc[VSTART] = 17;
    t.c_cc[VSTOP] = 19;
  }
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 0;
  if (::tcsetattr(fd, TCSANOW, &t) != 0) {
    // Raw mode alone, so that CAT bytes pass unchanged if nothing else does.
    termios raw{};
    if (::tcgetattr(fd, &raw) == 0) {
      ::cfmakeraw(&raw);
      raw.c_cflag |= CLOCAL | CREAD | HUPCL;
      (void)::tcsetattr(fd, TCSANOW, &raw);
    }
    char format[32];
    std::snprintf(format, sizeof format, "the format %d%c%d", sizeOk ? s.dataBits : 8, s.parity, s.stopBits);
    unapplied.push_back(format);
  }
  // The speed: a standard one through termios, any other through the
  // kernel's arbitrary-rate interface; the driver's answer is checked.
  if (s.baudRate < 1) {
    unapplied.push_back("baud rate " + std::to_string(s.baudRate));
  } else {
    bool set = false;
    const speed_t speed = speed_for(s.baudRate);
    if (speed != B0 && ::tcgetattr(fd, &t) == 0 && ::cfsetispeed(&t, speed) == 0 && ::cfsetospeed(&t, speed) == 0) {
      // A separate input speed left by an earlier arbitrary rate (ours or
      // another program's) would otherwise stay: the input follows the output.
      t.c_cflag &= ~static_cast<tcflag_t>(CIBAUD);
      set = ::tcsetattr(fd, TCSANOW, &t) == 0;
    }
    if (!set) set = set_serial_speed(fd, s.baudRate);
    SerialReadback now;
    if (!set) {
      unapplied.push_back("baud rate " + std::to_string(s.baudRate));
    } else if (read_serial_settings(fd, now) && now.speed > 0 &&
               std::abs(static_cast<long>(now.speed) - s.baudRate) * 100 > 3L * s.baudRate) {
      // More than 3 % away: no radio understands that.
      unapplied.push_back("baud rate " + std::to_string(s.baudRate) + " (the port runs at " +
                          std::to_string(now.speed) + ")");
    }
  }
  (void)::tcflush(fd, TCIOFLUSH);
  fd_ = fd;
  writeTimeoutMs_ = s.writeTimeoutMs > 0 ? s.writeTimeoutMs : 0;
  device_ = path;
  note_ = unapplied_settings_note(unapplied, path.string());
  return true;
}

std::optional<SerialReadback> TermiosSerialLine::read_back() const {
  SerialReadback r;
  if (fd_ < 0 || !read_serial_settings(fd_, r)) return std::nullopt;
  return r;
}

void TermiosSerialLine::close() {
  if (fd_ < 0) return;
  // The radio is never left keyed by a port we let go of.
  int lines = TIOCM_DTR | TIOCM_RTS;
  (void)::ioctl(fd_, TIOCMBIC, &lines);
  (void)::ioctl(fd_, TIOCNXCL);
  ::close(fd_);  // releases the flock too
  fd_ = -1;
  device_.clear();
  note_.clear();
}

bool TermiosSerialLine::write(const std::uint8_t* bytes, std::size_t count) {
  if (fd_ < 0) return false;
  using clock = std::chrono::steady_clock;
  const auto deadline = clock::now() + std::chrono::milliseconds(writeTimeoutMs_);
  std::size_t done = 0;
  while (done < count) {
    const ssize_t n = ::write(fd_, bytes + done, count - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return false;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now()).count();
    if (left <= 0) return false;
    pollfd p{fd_, POLLOUT, 0};
    if (::poll(&p, 1, static_cast<int>(left)) < 0 && errno != EINTR) return false;
  }
  return true;
}

LineControl TermiosSerialLine::modem_line(int bit, bool on) {
  if (fd_ < 0) return LineControl::Failed;
  if (::ioctl(fd_, on ? TIOCMBIS : TIOCMBIC, &bit) == 0) return LineControl::Done;
  // Pseudo-terminals and adapters without modem lines do not know the request.
  if (errno == ENOTTY || errno == EINVAL || errno == ENOTSUP) return LineControl::Unsupported;
  return LineControl::Failed;
}

LineControl TermiosSerialLine::set_dtr(bool on) { return modem_line(TIOCM_DTR, on); }
LineControl TermiosSerialLine::set_rts(bool on) { return modem_line(TIOCM_RTS, on); }

}  // namespace quorvel
