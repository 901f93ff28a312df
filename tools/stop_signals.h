// StopSignals: while one lives, SIGINT (Ctrl-C), SIGTERM, SIGHUP (a closed
// terminal, a dropped remote session) and SIGQUIT (Ctrl-\) no longer kill the
// command in the middle of a stream operation or with the radio keyed. They
// are blocked in the thread that makes it, and so in every thread started
// from it afterwards (the sound system's, the rig's): a signal never breaks
// off a call inside the sound library (JACK asserts when registering a port
// is interrupted) but waits, pending, until the command looks at
// stop_signal() between its steps; the command then stops its station
// through the normal path (the radio released, the streams stopped) and
// ends. Make it first, before anything starts a thread. With
// `ignoreBrokenPipe` (a command that keys a radio), SIGPIPE is ignored
// meanwhile: a write to a reader that went away fails instead of killing
// the command with the radio keyed. A thread started before it still
// takes the signals through a handler that only notes the first one. The
// old mask and handlers come back when it goes. One at a time per process,
// looked at from the thread that made it.
#pragma once

#include <pthread.h>
#include <signal.h>
#include <time.h>

#include <csignal>
#include <cstddef>
#include <iterator>

namespace quorvel {

inline volatile std::sig_atomic_t gStopSignal = 0;

extern "C" inline void quorvel_note_stop_signal(int sig) {
  if (gStopSignal == 0) gStopSignal = sig;
}

class StopSignals {
 public:
  static constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
  static sigset_t signal_set() {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : kSignals) sigaddset(&set, sig);
    return set;
  }

  explicit StopSignals(bool ignoreBrokenPipe = false) : ignorePipe_(ignoreBrokenPipe) {
    gStopSignal = 0;
    struct sigaction sa {};
    sa.sa_handler = quorvel_note_stop_signal;
    sigemptyset(&sa.sa_mask);
    for (std::size_t i = 0; i < std::size(kSignals); ++i) sigaction(kSignals[i], &sa, &old_[i]);
    if (ignorePipe_) {
      struct sigaction ignore {};
      ignore.sa_handler = SIG_IGN;
      sigemptyset(&ignore.sa_mask);
      sigaction(SIGPIPE, &ignore, &oldPipe_);
    }
    const sigset_t set = signal_set();
    pthread_sigmask(SIG_BLOCK, &set, &oldMask_);
  }
  ~StopSignals() {
    (void)stop_signal();
    const sigset_t set = signal_set();
    const timespec now{};
    while (sigtimedwait(&set, nullptr, &now) > 0) {
    }
    pthread_sigmask(SIG_SETMASK, &oldMask_, nullptr);
    for (std::size_t i = 0; i < std::size(kSignals); ++i) sigaction(kSignals[i], &old_[i], nullptr);
    if (ignorePipe_) sigaction(SIGPIPE, &oldPipe_, nullptr);
  }
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  // The first stop signal caught, 0 while none came.
  static int stop_signal() {
    if (gStopSignal == 0) {
      const sigset_t set = signal_set();
      const timespec now{};
      const int sig = sigtimedwait(&set, nullptr, &now);
      if (sig > 0) gStopSignal = sig;
    }
    return gStopSignal;
  }

 private:
  bool ignorePipe_;
  struct sigaction old_[std::size(kSignals)]{};
  struct sigaction oldPipe_ {};
  sigset_t oldMask_{};
};

// "SIGINT", "SIGTERM", "SIGHUP", "SIGQUIT"; "a signal" for any other.
inline const char* stop_signal_name(int sig) {
  switch (sig) {
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    case SIGHUP: return "SIGHUP";
    case SIGQUIT: return "SIGQUIT";
    default: return "a signal";
  }
}

}  // namespace quorvel
