// Preloaded (LD_PRELOAD) into the rig-control helper by the tests that key
// a radio by DTR and RTS on a pseudo-terminal, which has no modem lines: the
// requests that raise and lower them are answered as done and recorded, one
// line each, in the file QUORVEL_MODEM_LINES names:
//   <CLOCK_MONOTONIC nanoseconds> <set|clear> <TIOCM bits>
// Everything else goes to the real ioctl.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

extern "C" int ioctl(int fd, unsigned long request, ...) {
  va_list ap;
  va_start(ap, request);
  void* arg = va_arg(ap, void*);
  va_end(ap);
  const char* log = std::getenv("QUORVEL_MODEM_LINES");
  if (log && arg && (request == TIOCMBIS || request == TIOCMBIC)) {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    char line[96];
    const int n = std::snprintf(line, sizeof line, "%lld %s %d\n",
                                static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec,
                                request == TIOCMBIS ? "set" : "clear", *static_cast<int*>(arg));
    const int out = ::open(log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (out >= 0) {
      if (n > 0) (void)!::write(out, line, static_cast<std::size_t>(n));
      ::close(out);
    }
    return 0;
  }
  using Real = int (*)(int, unsigned long, ...);
  static const Real real = reinterpret_cast<Real>(::dlsym(RTLD_NEXT, "ioctl"));
  return real(fd, request, arg);
}
