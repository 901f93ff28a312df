// Squelch check: what a receiver prints from white noise alone, and how soon
// its squelch opens on a transmission that starts out of noise, with how
// many of the first characters lost.
//
//   squelch_check noise [--minutes M] [--seeds N] [--speeds 6,4.5,3,2]
//                       [--receiver standard|deep|both]
//   squelch_check start [--snr A,B,...] [--transmissions N] [--speeds ...]
//                       [--receiver ...] [--lead FROM:TO] [--show]
//   (both also [--tune FIELD=VALUE]: a DeepTuning field other than its
//   default, for comparisons; --show: each transmission on standard error)
//
// noise: N runs (seeds 1..N) of M minutes (10 by default) of white Gaussian
// noise per speed, each decoded by a fresh receiver at its defaults; counts
// the characters printed with the squelch at its default 425 and all the
// characters decided (squelch ignored, as `jvkmodem decode --all`).
//
// start: N transmissions (100 by default) per speed and SNR, each " \n" and
// about 40 characters of QSO text, sent after a stretch of noise of random
// length (uniform in FROM:TO seconds, 2:6 by default; the receiver has been
// listening to the empty band) and followed by 3 s of noise, every one
// through its own channel seed (SNR in 2500 Hz, as `jvkmodem channel`).
// Per point: the delay from the start of the signal to the first printed
// character that belongs to the sent text (in the alignment below; median,
// 90 % and largest; a transmission with nothing of it printed counts as
// never), and the start characters lost: in the best alignment
// of the sent text with what was printed after the signal started, the
// edits (missed, wrong or extra characters) up to the sent text's fourth
// character (" \n" and the first two of the text). Given for the printed
// text and for everything decided (squelch ignored): the transmissions with
// such a loss and the characters lost in all. Speeds: all four for noise,
// 2 baud for start by default; SNR -17 dB by default. Everything is
// reproducible by seed; the work runs on two threads.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "deep_tuning_option.h"
#include "modem/speed.h"
#include "tools/channel.h"
#include "tools/decode.h"
#include "tools/encode.h"

namespace {

const char* const kPhrases[] = {
    "cq cq cq de g4abc g4abc k",       "g4abc de dl1xyz, good morning.",    "your signal is 559 here in munich.",
    "name here is frank, qth bremen.", "rig is a ft-817 at 5 watts.",       "hw copy? btu, dl1xyz de g4abc k",
    "tnx for the report, 579 here.",   "73 and good dx, hope to meet you.",
};

// Edits of the best alignment of `ref` with `dec` that touch ref[0, k):
// substitutions and deletions of those characters, and insertions before
// ref[k]. `firstMatch`, when given, receives the index in `dec` of the
// first character aligned with an equal sent one (dec.size() if none).
std::size_t start_edits(const std::string& ref, const std::string& dec, std::size_t k,
                        std::size_t* firstMatch = nullptr) {
  const std::size_t n = ref.size(), m = dec.size();
  std::vector<std::vector<std::size_t>> d(n + 1, std::vector<std::size_t>(m + 1));
  for (std::size_t i = 0; i <= n; ++i) d[i][0] = i;
  for (std::size_t j = 0; j <= m; ++j) d[0][j] = j;
  for (std::size_t i = 1; i <= n; ++i)
    for (std::size_t j = 1; j <= m; ++j)
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (ref[i - 1] == dec[j - 1] ? 0 : 1)});
  // Trace back; among equal choices prefer the diagonal, so that a clean
  // start counts no edit.
  std::size_t i = n, j = m, edits = 0;
  if (firstMatch) *firstMatch = m;
  while (i > 0 || j > 0) {
    if (i > 0 && j > 0 && d[i][j] == d[i - 1][j - 1] + (ref[i - 1] == dec[j - 1] ? 0 : 1)) {
      if (ref[i - 1] != dec[j - 1] && i <= k) ++edits;
      if (ref[i - 1] == dec[j - 1] && firstMatch) *firstMatch = j - 1;
      --i;
      --j;
    } else if (i > 0 && d[i][j] == d[i - 1][j] + 1) {
      if (i <= k) ++edits;
      --i;
    } else {
      if (i < k) ++edits;  // an extra character before ref[k]
      --j;
    }
  }
  return edits;
}

struct Args {
  std::string mode;
  double minutes = 10.0;
  int seeds = 3, transmissions = 100;
  std::vector<quorvel::Speed> speeds;
  std::vector<bool> receivers = {false, true};  // deep?
  std::vector<double> snrs;
  double leadFrom = 2.0, leadTo = 6.0;
  bool show = false;
  quorvel::DeepTuning tuning;
};

template <class F>
void parallel(std::size_t jobs, F&& f) {
  std::atomic<std::size_t> next{0};
  std::vector<std::thread> pool;
  for (int t = 0; t < 2; ++t)
    pool.emplace_back([&] {
      for (std::size_t j; (j = next.fetch_add(1)) < jobs;) f(j);
    });
  for (auto& t : pool) t.join();
}

quorvel::DecodeOptions options(const Args& a, bool deep, const quorvel::Speed& speed) {
  quorvel::DecodeOptions o;
  o.deep = deep;
  o.deepTuning = a.tuning;
  o.speedFactor = speed.factor();
  return o;
}

const char* name(bool deep) { return deep ? "deep" : "standard"; }

void run_noise(const Args& a) {
  struct Job {
    std::size_t speed;
    bool deep;
    int seed;
  };
  std::vector<Job> jobs;
  for (std::size_t s = 0; s < a.speeds.size(); ++s)
    for (const bool deep : a.receivers)
      for (int seed = 1; seed <= a.seeds; ++seed) jobs.push_back({s, deep, seed});
  std::vector<std::pair<std::size_t, std::size_t>> counts(jobs.size());  // printed, all
  parallel(jobs.size(), [&](std::size_t j) {
    const Job& job = jobs[j];
    std::mt19937_64 rng(static_cast<std::uint64_t>(job.seed) * 7919u);
    std::normal_distribution<float> gauss(0.0f, 0.1f);
    std::vector<float> noise(static_cast<std::size_t>(a.minutes * 60.0 * 12000.0));
    for (float& x : noise) x = gauss(rng);
    const auto chars = quorvel::decode_samples(noise, options(a, job.deep, a.speeds[job.speed]));
    counts[j] = {quorvel::decoded_text(chars, false).size(), chars.size()};
  });
  std::printf(
      "White noise, %d runs of %.0f min per speed and receiver (seeds 1..%d); characters printed with the "
      "default squelch / decided in all:\n\n| speed | receiver | printed (per run) | all (per run) |\n"
      "|---|---|---|---|\n",
      a.seeds, a.minutes, a.seeds);
  for (std::size_t s = 0; s < a.speeds.size(); ++s)
    for (const bool deep : a.receivers) {
      std::size_t printed = 0, all = 0;
      std::string perPrinted, perAll;
      for (std::size_t j = 0; j < jobs.size(); ++j)
        if (jobs[j].speed == s && jobs[j].deep == deep) {
          printed += counts[j].first;
          all += counts[j].second;
          perPrinted += (perPrinted.empty() ? "" : " ") + std::to_string(counts[j].first);
          perAll += (perAll.empty() ? "" : " ") + std::to_string(counts[j].second);
        }
      std::printf("| %s | %s | %zu (%s) | %zu (%s) |\n", a.speeds[s].label(), name(deep), printed, perPrinted.c_str(),
                  all, perAll.c_str());
    }
}

void run_start(const Args& a) {
  struct Job {
    std::size_t speed, snr;
    bool deep;
    int t;
  };
  struct Result {
    double delay = INFINITY;  // to the first printed character, s
    std::size_t lostPrinted = 0, lostAll = 0;
    std::string printed;
  };
  std::vector<Job> jobs;
  for (std::size_t s = 0; s < a.speeds.size(); ++s)
    for (std::size_t k = 0; k < a.snrs.size(); ++k)
      for (const bool deep : a.receivers)
        for (int t = 0; t < a.transmissions; ++t) jobs.push_back({s, k, deep, t});
  std::vector<Result> results(jobs.size());
  parallel(jobs.size(), [&](std::size_t j) {
    const Job& job = jobs[j];
    // The text and the lead depend on the transmission alone, the noise on
    // the speed, the SNR and the transmission: both receivers hear the same.
    std::mt19937_64 rng(1000003ull * static_cast<std::uint64_t>(job.t + 1));
    std::string ref = " \n";
    std::uniform_int_distribution<std::size_t> pick(0, std::size(kPhrases) - 1);
    while (ref.size() < 42) ref += std::string(kPhrases[pick(rng)]) + " ";
    const double lead = std::uniform_real_distribution<double>(a.leadFrom, a.leadTo)(rng);
    const float factor = a.speeds[job.speed].factor();
    std::vector<float> samples = quorvel::encode_samples(ref, factor);
    ref.pop_back();  // the closing space brings out the last character; it is not expected back
    samples.insert(samples.begin(), static_cast<std::size_t>(lead * 12000.0), 0.0f);
    samples.resize(samples.size() + 36000, 0.0f);
    quorvel::ChannelOptions o;
    o.snrDb = a.snrs[job.snr];
    // From the speed and SNR themselves, so that a point gives the same
    // figures whatever else is measured with it.
    o.seed = 7777ull * static_cast<std::uint64_t>(std::lround(factor * 2.0f)) +
             101ull * static_cast<std::uint64_t>(std::lround(a.snrs[job.snr] * 10.0 + 1000.0)) +
             static_cast<std::uint64_t>(job.t) * 100003ull;
    std::vector<quorvel::DecodedChar> chars =
        quorvel::decode_samples(quorvel::apply_channel(samples, o), options(a, job.deep, a.speeds[job.speed]));
    // What came before the signal is not the transmission's.
    std::erase_if(chars, [lead](const quorvel::DecodedChar& c) { return c.timeSeconds < lead; });
    Result& r = results[j];
    std::vector<double> printedTimes;
    for (const auto& c : chars)
      if (c.squelchOpen) printedTimes.push_back(c.timeSeconds);
    r.printed = quorvel::decoded_text(chars, false);
    const std::string all = quorvel::decoded_text(chars, true);
    // The text after the start region can end with a character more (the
    // closing space): compare against both.
    std::size_t first = 0, firstLonger = 0;
    const std::size_t lost = start_edits(ref, r.printed, 4, &first);
    const std::size_t lostLonger = start_edits(ref + " ", r.printed, 4, &firstLonger);
    r.lostPrinted = std::min(lost, lostLonger);
    if (lostLonger < lost) first = firstLonger;
    if (first < printedTimes.size()) r.delay = printedTimes[first] - lead;
    r.lostAll = std::min(start_edits(ref, all, 4), start_edits(ref + " ", all, 4));
    if (a.show) {
      std::ostringstream line;
      line << name(job.deep) << ' ' << a.speeds[job.speed].name() << ' ' << a.snrs[job.snr] << " #" << job.t << " lead "
           << lead << " delay " << r.delay << " lost " << r.lostPrinted << '/' << r.lostAll << " ["
           << r.printed.substr(0, 12) << "]\n";
      std::cerr << line.str();
    }
  });
  std::printf(
      "Transmissions out of noise (2500 Hz SNR), %d per point; delay from the signal's start to the first "
      "printed character of the sent text (s: median, 90 %%, largest; never: none printed); start characters lost "
      "(edits "
      "up to the 4th sent character): transmissions with a loss / characters lost, printed and all:\n\n"
      "| speed | SNR | receiver | delay median | 90 %% | largest | never | start lost, printed | start "
      "lost, all |\n|---|---|---|---|---|---|---|---|---|\n",
      a.transmissions);
  for (std::size_t s = 0; s < a.speeds.size(); ++s)
    for (std::size_t k = 0; k < a.snrs.size(); ++k)
      for (const bool deep : a.receivers) {
        std::vector<double> delays;
        std::size_t never = 0, txPrinted = 0, txAll = 0, lostPrinted = 0, lostAll = 0;
        for (std::size_t j = 0; j < jobs.size(); ++j) {
          if (jobs[j].speed != s || jobs[j].snr != k || jobs[j].deep != deep) continue;
          const Result& r = results[j];
          if (std::isinf(r.delay)) ++never;
          delays.push_back(r.delay);
          txPrinted += r.lostPrinted > 0;
          txAll += r.lostAll > 0;
          lostPrinted += r.lostPrinted;
          lostAll += r.lostAll;
        }
        std::sort(delays.begin(), delays.end());
        const auto at = [&](double q) {
          return delays[std::min(delays.size() - 1, static_cast<std::size_t>(q * static_cast<double>(delays.size())))];
        };
        std::printf("| %s | %g | %s | %.2f | %.2f | %.2f | %zu | %zu / %zu | %zu / %zu |\n", a.speeds[s].label(),
                    a.snrs[k], name(deep), at(0.5), at(0.9), delays.back(), never, txPrinted, lostPrinted, txAll,
                    lostAll);
      }
}

int usage() {
  std::cerr
      << "usage: squelch_check noise [--minutes M] [--seeds N] [--speeds 6,4.5,3,2] [--receiver standard|deep|both]\n"
         "       squelch_check start [--snr A,B,...] [--transmissions N] [--speeds ...] [--receiver ...]\n"
         "                           [--lead FROM:TO] [--show]\n"
         "       (both: [--tune FIELD=VALUE], a field of the deep receiver's tuning, e.g.\n"
         "        silenceState=0, squelchReach=1)\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage();
  Args a;
  a.mode = argv[1];
  if (a.mode != "noise" && a.mode != "start") return usage();
  std::string speeds = a.mode == "noise" ? "6,4.5,3,2" : "2";
  for (int i = 2; i < argc; ++i) {
    const std::string o = argv[i];
    const bool more = i + 1 < argc;
    if (o == "--minutes" && more)
      a.minutes = std::atof(argv[++i]);
    else if (o == "--seeds" && more)
      a.seeds = std::atoi(argv[++i]);
    else if (o == "--transmissions" && more)
      a.transmissions = std::atoi(argv[++i]);
    else if (o == "--speeds" && more)
      speeds = argv[++i];
    else if (o == "--receiver" && more) {
      const std::string r = argv[++i];
      if (r == "standard")
        a.receivers = {false};
      else if (r == "deep")
        a.receivers = {true};
      else if (r != "both")
        return usage();
    } else if (o == "--snr" && more) {
      std::stringstream list(argv[++i]);
      for (std::string item; std::getline(list, item, ',');) a.snrs.push_back(std::atof(item.c_str()));
    } else if (o == "--lead" && more) {
      if (std::sscanf(argv[++i], "%lf:%lf", &a.leadFrom, &a.leadTo) != 2 || a.leadFrom > a.leadTo) return usage();
    } else if (o == "--tune" && more) {
      // For comparisons: a setting of the deep receiver other than its default.
      if (!quorvel::set_deep_tuning(a.tuning, argv[++i])) return usage();
    } else if (o == "--show")
      a.show = true;
    else
      return usage();
  }
  std::stringstream list(speeds);
  for (std::string item; std::getline(list, item, ',');)
    for (const quorvel::Speed& s : quorvel::Speed::all())
      if (item == s.name()) a.speeds.push_back(s);
  if (a.speeds.empty() || a.minutes <= 0.0 || a.seeds < 1 || a.transmissions < 1) return usage();
  if (a.mode == "start" && a.snrs.empty()) a.snrs = {-17.0};
  if (a.mode == "noise")
    run_noise(a);
  else
    run_start(a);
  return 0;
}
