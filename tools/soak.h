// The soak: five CallMode stations on the simulated band for a long stretch
// of virtual time (a day by default), with simulated operators who chat,
// send every trigger, files to one station and to all, CQ calls, QTC and QTH
// texts, picks from the heard list and alerts, while two stations send
// beacons; noise and fading on every path. After every period (an hour by
// default) it checks what the stations stored against what they showed:
//
// - every message a station showed in its RX File pane with a usable name
//   is in that file exactly once, in order, and the files hold nothing else;
// - every heard-log record belongs to a header the station accepted (the
//   callsign before ":" and its check digits in the decoded text, the
//   minute of the acceptance), one record per header, nothing else;
// - the resident memory of the process, for the caller to compare.
#pragma once

#include <csignal>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace quorvel {

struct SoakOptions {
  double hours = 24.0;          // virtual time
  double periodMinutes = 60.0;  // one check and report per period
  std::uint64_t seed = 1;
  double snrDb = 15.0;  // in 2500 Hz
  std::string fading = "moderate";
  // When set and non-zero, the run stops at the next slice of virtual time.
  const volatile std::sig_atomic_t* stop = nullptr;
};

struct SoakCounts {
  std::uint64_t actions = 0;        // operator actions carried out
  std::uint64_t transmissions = 0;  // transmissions started, all stations
  std::uint64_t charsSent = 0;
  std::uint64_t repliesQueued = 0, repliesGivenUp = 0;
  std::uint64_t alerts = 0;
  std::uint64_t messagesStored = 0;   // records in received-message files
  std::uint64_t messagesSent = 0;     // file sentences the operators sent
  std::uint64_t messagesIntact = 0;   // ... that arrived exactly as sent
  std::uint64_t logRecords = 0;       // heard-log records written
  std::uint64_t foreignRecords = 0;   // ... naming a callsign not on the band
};

struct SoakPeriod {
  double hours = 0.0;        // virtual time at the end of the period
  double wallSeconds = 0.0;  // since the start of the run
  long rssKb = 0;            // resident set at the end of the period
  SoakCounts totals;         // so far
};

struct SoakResult {
  std::vector<SoakPeriod> periods;
  SoakCounts totals;
  std::vector<std::string> failures;  // empty: every check held
  bool stopped = false;               // ended early by `stop`
};

// Runs the soak with the stations' folders under `root` (created). Calls
// `onPeriod` after every period.
SoakResult run_soak(const SoakOptions& options, const std::filesystem::path& root,
                    const std::function<void(const SoakPeriod&)>& onPeriod = {});

// The resident set of this process in KiB (0 when unknown).
long resident_kb();

}  // namespace quorvel
