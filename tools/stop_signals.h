// StopSignals: while one lives, SIGINT (Ctrl-C), SIGTERM, SIGHUP (a closed
// terminal, a dropped remote session) and SIGQUIT (Ctrl-\) no longer kill the
// command in the middle of a stream operation or with the radio keyed: the
// handler only notes the first signal, and the command, which looks at
// stop_signal() between its steps, stops its station through the normal path
// (the radio released, the streams stopped) and ends. With
// `ignoreBrokenPipe` (a command that keys a radio), SIGPIPE is ignored
// meanwhile: a write to a reader that went away fails instead of killing
// the command with the radio keyed. The handlers are installed without
// SA_RESTART, so a blocking read
// (a line on standard input) returns when a signal comes. The old handlers
// come back when it goes. One at a time per process.
#pragma once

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
  }
  ~StopSignals() {
    for (std::size_t i = 0; i < std::size(kSignals); ++i) sigaction(kSignals[i], &old_[i], nullptr);
    if (ignorePipe_) sigaction(SIGPIPE, &oldPipe_, nullptr);
  }
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  // The first stop signal caught, 0 while none came.
  static int stop_signal() { return gStopSignal; }

 private:
  bool ignorePipe_;
  struct sigaction old_[std::size(kSignals)]{};
  struct sigaction oldPipe_ {};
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
