/*
 * Adds the "soak" subcommand and runs it. Its options land in SoakArgs and become SoakOptions for
 * run_soak, which works in a temporary folder that is removed however run() returns. SIGINT,
 * SIGTERM and SIGHUP set a shared stop flag that run_soak gets through o.stop, and each period's
 * report is printed as one line. After the run, the failures from run_soak, memory growth after
 * the first hour and a band that stayed silent give status 0 or 1. A stop, whether from a signal
 * or a failed write, gives 2.
 */
#include <stdlib.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>

#include "tools/channel.h"
#include "tools/commands.h"
#include "tools/soak.h"

namespace quorvel {

namespace {

namespace fs = std::filesystem;

// Set by the signal handler and by the report callback, and read by run_soak through o.stop; run()
// clears it before each run.
volatile std::sig_atomic_t gSoakStop = 0;
extern "C" void on_soak_stop_signal(int) { gSoakStop = 1; }

struct SoakArgs {
  double hours = 24.0;
  double minutes = 0.0;  // instead of hours when given
  double periodMinutes = 60.0;
  std::uint64_t seed = 1;
  double snrDb = 15.0;
  std::string fading = "moderate";
  double maxGrowthMb = 4.0;
};

std::string line_of(const SoakPeriod& p) {
  const SoakCounts& c = p.totals;
  char b[320];
  std::snprintf(b, sizeof b,
                "%6.2f h  wall %7.1f s  rss %6.1f MB  actions %llu  tx %llu  chars %llu  replies %llu (given up %llu)"
                "  alerts %llu  messages stored %llu (sent %llu, intact %llu)  log records %llu (foreign %llu)",
                p.hours, p.wallSeconds, static_cast<double>(p.rssKb) / 1024.0, (unsigned long long)c.actions,
                (unsigned long long)c.transmissions, (unsigned long long)c.charsSent,
                (unsigned long long)c.repliesQueued, (unsigned long long)c.repliesGivenUp, (unsigned long long)c.alerts,
                (unsigned long long)c.messagesStored, (unsigned long long)c.messagesSent,
                (unsigned long long)c.messagesIntact, (unsigned long long)c.logRecords,
                (unsigned long long)c.foreignRecords);
  return b;
}

// 0 when every check held, 1 when one failed, 2 when stopped.
int run(const SoakArgs& a) {
  SoakOptions o;
  // A positive --minutes replaces --hours: for example, --minutes 15 gives 0.25 virtual hours.
  o.hours = a.minutes > 0.0 ? a.minutes / 60.0 : a.hours;
  // The period never exceeds the run: a 15-minute run with the default 60-minute period reports
  // every 15 minutes.
  o.periodMinutes = std::min(a.periodMinutes, o.hours * 60.0);
  o.seed = a.seed;
  o.snrDb = a.snrDb;
  o.fading = a.fading;
  o.stop = &gSoakStop;
  std::error_code ec;
  // mkdtemp replaces the XXXXXX in place, so on success pattern holds the folder's own path, which
  // Cleanup takes.
  std::string pattern = (fs::temp_directory_path(ec) / "jvkmodem_soak_XXXXXX").string();
  if (ec || !::mkdtemp(pattern.data())) {
    std::cerr << "jvkmodem soak: cannot make a working folder in the temporary directory\n";
    return 2;
  }
  // Runs on every return once the folder exists; errors while removing it are ignored.
  struct Cleanup {
    fs::path path;
    ~Cleanup() {
      std::error_code e;
      fs::remove_all(path, e);
    }
  } cleanup{pattern};
  gSoakStop = 0;
  struct sigaction sa {
  }, old[3];
  sa.sa_handler = on_soak_stop_signal;
  sigemptyset(&sa.sa_mask);
  const int signals[] = {SIGINT, SIGTERM, SIGHUP};
  // The previous handlers are kept so they can be restored once run_soak returns; the stop
  // handlers cover only the run.
  for (int i = 0; i < 3; ++i) sigaction(signals[i], &sa, &old[i]);
  bool outputFailed = false;
  const SoakResult r = run_soak(o, cleanup.path, [&outputFailed](const SoakPeriod& p) {
    // A report nobody can read ends the run: hours of work for nothing.
    if (!(std::cout << line_of(p) << std::endl)) {
      outputFailed = true;
      gSoakStop = 1;
    }
  });
  for (int i = 0; i < 3; ++i) sigaction(signals[i], &old[i], nullptr);
  // Checked before a plain stop, so the message names a failed write rather than an interrupt.
  if (r.stopped && outputFailed) {
    std::cerr << "jvkmodem soak: cannot write the standard output; stopped\n";
    return 2;
  }
  if (r.stopped) {
    std::cerr << "jvkmodem soak: interrupted\n";
    return 2;
  }
  int status = 0;
  for (const std::string& f : r.failures) {
    std::cout << "FAILED: " << f << '\n';
    status = 1;
  }
  // Memory from the end of the first hour (or the first period of a
  // shorter run) to the end.
  std::size_t first = 0;
  while (first + 1 < r.periods.size() && r.periods[first].hours < 1.0 - 1e-9) ++first;
  // first is the first period that reached one hour, or the last period when none did: with
  // 15-minute periods (0.25, 0.5, 0.75, 1.0 h) it is index 3.
  if (!r.periods.empty()) {
    long peak = 0;
    for (std::size_t k = first; k < r.periods.size(); ++k) peak = std::max(peak, r.periods[k].rssKb);
    const double from = static_cast<double>(r.periods[first].rssKb) / 1024.0;
    // Growth is the largest size after the baseline, not the final one: 100 MB at 1 h, a peak of
    // 103 and 101 at the end give 3 MB.
    const double growth = static_cast<double>(peak - r.periods[first].rssKb) / 1024.0;
    std::printf("memory: %.1f MB at %.2f h, %.1f MB at the end, largest growth %.1f MB\n", from, r.periods[first].hours,
                static_cast<double>(r.periods.back().rssKb) / 1024.0, growth);
    if (growth > a.maxGrowthMb) {
      std::printf("FAILED: memory grew by %.1f MB (more than %.1f MB)\n", growth, a.maxGrowthMb);
      status = 1;
    }
  }
  // A run with no transmission or no log record fails even when every other check held.
  if (r.totals.transmissions == 0 || r.totals.logRecords == 0) {
    std::printf("FAILED: the band stayed silent\n");
    status = 1;
  }
  std::printf("%s\n", status == 0 ? "soak passed" : "soak FAILED");
  return status;
}

}  // namespace

void add_soak_command(CLI::App& app, int& status) {
  // Shared so the options outlive this function for the callback, which writes the command's exit
  // status through the caller's reference.
  auto a = std::make_shared<SoakArgs>();
  CLI::App* cmd = app.add_subcommand(
      "soak", "Five CallMode stations on the simulated band for a long virtual time, checking memory and files");
  add_example(cmd, "jvkmodem soak --minutes 15 --period-minutes 5");
  cmd->add_option("--hours", a->hours, "virtual hours (24)")->check(CLI::Range(0.001, 1000.0));
  cmd->add_option("--minutes", a->minutes, "virtual minutes, instead of --hours")->check(CLI::Range(0.1, 60000.0));
  cmd->add_option("--period-minutes", a->periodMinutes, "minutes between checks and reports (60)")
      ->check(CLI::Range(0.1, 60000.0));
  cmd->add_option("--seed", a->seed, "noise, fading and operator seed")->transform(decimal_integer(false));
  cmd->add_option("--snr", a->snrDb, "SNR in 2500 Hz (15)")->check(CLI::Range(-30.0, 60.0));
  cmd->add_option("--fading", a->fading, "none, good, moderate or poor (moderate)")
      ->check(CLI::IsMember({"none", "good", "moderate", "poor"}));
  cmd->add_option("--max-growth-mb", a->maxGrowthMb, "memory growth allowed after the first hour (4)")
      ->check(CLI::Range(0.0, 1e6));
  cmd->callback([a, &status] { status = run(*a); });
}

}  // namespace quorvel
