// Sensitivity sweep: the character error rate of the receivers against the
// signal-to-noise ratio (in 2500 Hz), for every speed, on a plain noisy path
// (AWGN) and on good, moderate and poor Watterson fading.
//
// Each point sends several transmissions of QSO text (each starting with
// " \n" like every transmission of the station), puts each through the
// simulated channel with its own seed, with noise alone before and after it,
// decodes it with a fresh receiver and counts the Levenshtein distance
// between the sent text and what was decoded while the signal was there.
// Two figures per point: every decoded character (squelch ignored), and only
// the characters printed while the squelch was open at its default 425.
// What the receiver decodes from the noise before and after the signal is
// counted on its own (noise prints), not as errors. How far a figure can be
// trusted: it is read again without each transmission in turn (its
// jackknife standard error), and off each half of the transmissions alone
// (the first and the second half, each with its own texts and seeds).
//
//   sensitivity_sweep [--quick] [--awgn-only] [--paths AWGN,good,moderate,poor]
//                     [--slow-averaging] [--out DIR] [--receiver standard|deep|both]
//                     [--speeds 6,4.5,3,2] [--snr FROM:TO[:STEP]] [--transmissions N]
//                     [--chars N] [--seed N] [--threads N] [--lag N] [--offset HZ]
//                     [--drift PPM] [--lead SECONDS] [--tail SECONDS] [--show]
//
// By default: both receivers, every speed, every path, SNR -26 to -1 dB in
// 1 dB steps and 0 to +18 dB in 2 dB steps, 8 transmissions of at least 250
// characters per point (at least 2000 characters), no noise before a
// transmission (the receiver starts with the signal) and 1 s after it
// beyond the counted stretch. --quick: 2 short transmissions and SNR in
// 2 dB steps up to +4 dB, for a first look; --awgn-only: the plain path alone (--paths: any
// of them); --slow-averaging: the standard receiver with "Symbol Averaging"
// set to "Slow" instead of the default "Fast"; --receiver: which receivers;
// --speeds, --snr (1 dB steps unless STEP is given), --transmissions,
// --chars (the least characters per transmission): a smaller sweep; --seed:
// the base of every text and channel seed (default 1); --threads: worker
// threads (default: every core; the figures do not depend on it); --lag: the
// deep receiver's decision delay in symbols; --offset, --drift: a frequency
// offset and a sample-clock drift; --lead, --tail: seconds of noise before
// each transmission and after its counted stretch (noise prints are counted
// there); --show: each transmission's errors (all/sq), noise prints, its
// length and what was decoded, on standard error.
//
// Writes the tables to standard output, and DIR/sensitivity.dat (one line
// per point, for gnuplot; the columns are named in its first line) and
// DIR/sensitivity.md (the same tables in Markdown, with how everything is
// counted). DIR defaults to docs and is made when missing; the exit status
// is 1 when the files cannot be written.
#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <numeric>
#include <random>
#include <span>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "modem/speed.h"
#include "deep_tuning_option.h"
#include "receiver/deep_receiver.h"
#include "sensitivity_figures.h"
#include "tools/channel.h"
#include "tools/decode.h"
#include "tools/encode.h"

namespace {

using quorvel::ChannelOptions;
using quorvel::Fading;
using quorvel::sweep::crossing;
using quorvel::sweep::format_db;
using quorvel::sweep::format_spread;
using quorvel::sweep::settled;

const std::span<const quorvel::Speed> kSpeeds = quorvel::Speed::all();

struct Path {
  const char* label;
  Fading fading;
};
const Path kPaths[] = {
    {"AWGN", Fading::None}, {"good", Fading::Good}, {"moderate", Fading::Moderate}, {"poor", Fading::Poor}};

const char* const kReceiverNames[] = {"standard", "deep"};

// The SNR range over which the CER floor is given.
constexpr double kFloorFrom = 10.0, kFloorTo = 18.0;
constexpr double kSampleRate = 12000.0;

// Sentences of an ordinary contact; the transmissions are drawn from them.
const char* const kPhrases[] = {
    "cq cq cq de g4abc g4abc k",
    "g4abc de dl1xyz, good morning and thanks for the call.",
    "your signal is 559 here in munich, qsb at times.",
    "name here is frank, qth near bremen, jo43.",
    "rig is a ft-817 at 5 watts into an end-fed wire, 20 m long.",
    "wx here is cloudy, 12 c and a light rain since 08:30.",
    "hw copy? btu, dl1xyz de g4abc k",
    "fb frank, all copied. i run 10 w to a dipole at 8 m.",
    "tnx for the report, you are 579 with some fading.",
    "i am on 7.078 mhz most evenings from 19:00 utc.",
    "qsl via bureau or direct, my address is on qrz.",
    "the band is opening to the south, i hear ea and ct stations.",
    "73 and good dx, hope to meet you again on 40 m.",
    "please send your locator and power, i will log it.",
    "my antenna is a 3-element yagi, 12 m up, pointing east.",
    "qrm from a contest station, pse rpt your name?",
    "the sun is up, the 30 m band is quiet now (sfi 142).",
    "i have been a ham since 1987; first rig was a homebrew qrp set.",
    "nice to see this mode on the air; copy is solid at -15 db.",
    "qrt now for dinner, 73 to you and family. sk",
};

std::string make_text(std::mt19937_64& rng, std::size_t minChars) {
  std::string body;
  std::uniform_int_distribution<std::size_t> pick(0, std::size(kPhrases) - 1);
  while (body.size() < minChars) {
    if (!body.empty()) body += ' ';
    body += kPhrases[pick(rng)];
  }
  return body;
}

// A well-mixed 64-bit value (splitmix64), for seeds that differ in every
// bit however close their inputs are.
std::uint64_t mix(std::uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

// What one transmission gave, [0] squelch ignored, [1] with the squelch.
struct Outcome {
  std::array<std::size_t, 2> errors{}, before{}, after{};
};

// One point (receiver, speed, path, SNR), per half of the transmissions.
struct Point {
  std::array<std::size_t, 2> sent{};                   // per half
  std::array<std::array<std::size_t, 2>, 2> errors{};  // [half][all, sq]
  std::vector<std::size_t> textSent;                   // per transmission
  std::vector<std::array<std::size_t, 2>> textErrors;  // per transmission [all, sq]
  std::array<std::size_t, 2> before{}, after{};        // [all, sq]
  std::size_t chars() const { return sent[0] + sent[1]; }
  std::size_t errorCount(int kind) const { return errors[0][kind] + errors[1][kind]; }
  double cer(int kind) const { return chars() ? static_cast<double>(errorCount(kind)) / chars() : 0.0; }
  // A half's own CER (the whole point's when that half is empty).
  double cer(int kind, int half) const {
    return sent[half] ? static_cast<double>(errors[half][kind]) / sent[half] : cer(kind);
  }
  // The CER of every transmission but the `left`-th.
  double cer_without(int kind, std::size_t left) const {
    const std::size_t n = chars() - textSent[left];
    return n ? static_cast<double>(errorCount(kind) - textErrors[left][kind]) / n : cer(kind);
  }
};

}  // namespace

int main(int argc, char** argv) {
  bool quick = false, slowAveraging = false, show = false;
  std::string outDir = "docs", receivers = "both";
  std::vector<std::size_t> speedSet = {0, 1, 2, 3}, pathSet = {0, 1, 2, 3};
  double snrFrom = NAN, snrTo = NAN, snrStep = 1.0, offsetHz = 0.0, driftPpm = 0.0;
  double leadSeconds = 0.0, tailSeconds = 1.0;
  int transmissionsWanted = 0, charsWanted = 0, lag = -1, threadsWanted = 0;
  std::uint64_t baseSeed = 1;
  quorvel::DeepTuning tuning;
  const auto usage = [] {
    std::cerr << "usage: sensitivity_sweep [--quick] [--awgn-only] [--paths AWGN,good,moderate,poor]\n"
                 "       [--slow-averaging] [--out DIR] [--receiver standard|deep|both] [--speeds 6,4.5,3,2]\n"
                 "       [--snr FROM:TO[:STEP]] [--transmissions N] [--chars N] [--seed N] [--threads N]\n"
                 "       [--lag N] [--offset HZ] [--drift PPM] [--lead SECONDS] [--tail SECONDS] [--show]\n";
    return 2;
  };
  const auto parse_list = [](const char* arg, std::vector<std::size_t>& set, auto&& nameOf, std::size_t count) {
    set.clear();
    std::stringstream list(arg);
    for (std::string item; std::getline(list, item, ',');)
      for (std::size_t i = 0; i < count; ++i)
        if (item == nameOf(i) && std::find(set.begin(), set.end(), i) == set.end()) set.push_back(i);
    std::sort(set.begin(), set.end());
    return !set.empty();
  };
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const bool more = i + 1 < argc;
    if (a == "--quick")
      quick = true;
    else if (a == "--awgn-only")
      pathSet = {0};
    else if (a == "--paths" && more) {
      if (!parse_list(
              argv[++i], pathSet, [](std::size_t p) { return std::string(kPaths[p].label); }, std::size(kPaths)))
        return usage();
    } else if (a == "--slow-averaging")
      slowAveraging = true;
    else if (a == "--out" && more)
      outDir = argv[++i];
    else if (a == "--receiver" && more)
      receivers = argv[++i];
    else if (a == "--speeds" && more) {
      if (!parse_list(
              argv[++i], speedSet, [](std::size_t s) { return std::string(kSpeeds[s].name()); }, std::size(kSpeeds)))
        return usage();
    } else if (a == "--snr" && more) {
      const int n = std::sscanf(argv[++i], "%lf:%lf:%lf", &snrFrom, &snrTo, &snrStep);
      if (n < 2 || !(snrFrom <= snrTo) || !(snrStep > 0.0)) return usage();
    } else if (a == "--transmissions" && more)
      transmissionsWanted = std::atoi(argv[++i]);
    else if (a == "--chars" && more)
      charsWanted = std::atoi(argv[++i]);
    else if (a == "--seed" && more)
      baseSeed = std::strtoull(argv[++i], nullptr, 10);
    else if (a == "--threads" && more) {
      threadsWanted = std::atoi(argv[++i]);
      if (threadsWanted < 1) return usage();
    } else if (a == "--lag" && more)
      tuning.lag = lag = std::atoi(argv[++i]);
    else if (a == "--tune" && more) {
      // name=value of a DeepTuning field, for exploring.
      if (!quorvel::set_deep_tuning(tuning, argv[++i])) return usage();
    } else if (a == "--offset" && more)
      offsetHz = std::atof(argv[++i]);
    else if (a == "--drift" && more)
      driftPpm = std::atof(argv[++i]);
    else if (a == "--lead" && more)
      leadSeconds = std::atof(argv[++i]);
    else if (a == "--tail" && more)
      tailSeconds = std::atof(argv[++i]);
    else if (a == "--show")
      show = true;
    else
      return usage();
  }
  if (receivers != "standard" && receivers != "deep" && receivers != "both") return usage();
  if (!(leadSeconds >= 0.0) || !(tailSeconds >= 0.0) || tuning.lag < 0) return usage();
  std::vector<std::size_t> receiverSet;
  if (receivers != "deep") receiverSet.push_back(0);
  if (receivers != "standard") receiverSet.push_back(1);

  const int transmissions = transmissionsWanted > 0 ? transmissionsWanted : quick ? 2 : 8;
  const std::size_t charsPerTransmission = charsWanted > 0 ? static_cast<std::size_t>(charsWanted) : quick ? 40 : 250;
  // 1 dB steps where the plain path goes from nothing to everything, then
  // 2 dB steps up to where the squelch is open and the CER of the fading
  // paths has settled to its floor.
  std::vector<double> snrs;
  if (!std::isnan(snrFrom)) {
    for (int k = 0; snrFrom + k * snrStep <= snrTo + 1e-9; ++k) snrs.push_back(snrFrom + k * snrStep);
  } else {
    for (double s = -26.0; s < 0.0; s += quick ? 2.0 : 1.0) snrs.push_back(s);
    for (double s = 0.0; s <= (quick ? 4.0 : 18.0); s += 2.0) snrs.push_back(s);
  }

  // The texts: " \n" + body, sent with a closing space (the receiver prints
  // a character when the next symbol arrives, so the space brings out the
  // last one of the body and is itself not expected back). Transmission t
  // belongs to the first half when t < transmissions / 2.
  std::mt19937_64 textRng(mix(baseSeed ^ 0x5445585453ull));
  std::vector<std::string> references;
  for (int t = 0; t < transmissions; ++t) references.push_back(" \n" + make_text(textRng, charsPerTransmission));
  const auto half_of = [transmissions](int t) { return t < transmissions / 2 ? 0 : 1; };
  const bool halves = transmissions >= 2;

  // Each transmission's samples: `lead` seconds without signal, the
  // signal, then half a second, the deep receiver's lag and `tail` seconds
  // without signal (the channel fills them with noise like the rest). The
  // stretches, in seconds of the received audio (a drift shortens it):
  //   [0, start)      noise before: what is decoded there is a noise print
  //   [start, end]    the signal and half a second after it: compared with
  //                   the text sent
  //   (end, stop]     noise after: noise prints
  // beyond `stop` nothing is counted. The deep receiver decides each symbol
  // `lag` symbols late, so its three stretches begin that much later.
  const double timeScale = 1.0 / (1.0 + driftPpm * 1e-6);
  const auto symbol_seconds = [](std::size_t s) { return 2048.0 * kSpeeds[s].factor() / kSampleRate; };
  const auto start = std::chrono::steady_clock::now();
  const std::clock_t cpuStart = std::clock();
  std::vector<std::vector<std::vector<float>>> encoded(std::size(kSpeeds));  // once per speed and text
  std::vector<std::vector<double>> signalEnd(std::size(kSpeeds));            // seconds, as sent
  for (std::size_t s : speedSet)
    for (const std::string& r : references) {
      std::vector<float> samples = quorvel::encode_samples(r + " ", kSpeeds[s].factor());
      samples.insert(samples.begin(), static_cast<std::size_t>(leadSeconds * kSampleRate), 0.0f);
      signalEnd[s].push_back(static_cast<double>(samples.size()) / kSampleRate);
      const double after = 0.5 + tuning.lag * symbol_seconds(s) + tailSeconds + 0.1;
      samples.resize(samples.size() + static_cast<std::size_t>(after * kSampleRate), 0.0f);
      encoded[s].push_back(std::move(samples));
    }

  struct Job {
    std::size_t receiver, speed, path, snr;
    int text;
  };
  std::vector<Job> jobs;
  for (std::size_t r : receiverSet)
    for (std::size_t s : speedSet)
      for (std::size_t p : pathSet)
        for (std::size_t k = 0; k < snrs.size(); ++k)
          for (int t = 0; t < transmissions; ++t) jobs.push_back({r, s, p, k, t});
  // The longest first, so that the threads finish together; the outcome of
  // each job is kept in its own place, so the order changes nothing.
  std::vector<std::size_t> order(jobs.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return encoded[jobs[a].speed][jobs[a].text].size() > encoded[jobs[b].speed][jobs[b].text].size();
  });

  std::vector<Outcome> outcomes(jobs.size());
  std::atomic<std::size_t> next{0};
  std::mutex showMutex;
  const auto worker = [&] {
    for (std::size_t n; (n = next.fetch_add(1)) < order.size();) {
      const std::size_t j = order[n];
      const Job& job = jobs[j];
      ChannelOptions o;
      o.snrDb = snrs[job.snr];
      o.bandwidthHz = 2500.0;
      o.fading = kPaths[job.path].fading;
      o.offsetHz = offsetHz;
      o.driftPpm = driftPpm;
      // From the base seed, the speed, the path, the SNR and the
      // transmission: the same channel for both receivers, whatever else
      // the sweep contains.
      std::uint64_t seed = mix(baseSeed);
      for (std::uint64_t v :
           {std::uint64_t{job.speed}, std::uint64_t{job.path},
            static_cast<std::uint64_t>(std::llround(snrs[job.snr] * 100.0)), static_cast<std::uint64_t>(job.text)})
        seed = mix(seed ^ v);
      o.seed = seed;
      const std::vector<float> rx = quorvel::apply_channel(encoded[job.speed][job.text], o);
      quorvel::DecodeOptions decodeOptions;
      decodeOptions.fastAveraging = !slowAveraging;
      decodeOptions.deep = job.receiver == 1;
      decodeOptions.speedFactor = kSpeeds[job.speed].factor();
      decodeOptions.deepTuning = tuning;
      const std::vector<quorvel::DecodedChar> chars = quorvel::decode_samples(rx, decodeOptions);

      const double late = decodeOptions.deep ? tuning.lag * symbol_seconds(job.speed) : 0.0;
      const double from = leadSeconds * timeScale + late;
      const double to = signalEnd[job.speed][job.text] * timeScale + 0.5 + late;
      const double stop = to + tailSeconds;
      Outcome& out = outcomes[j];
      std::string heard[2];
      for (const quorvel::DecodedChar& d : chars) {
        if (d.timeSeconds > stop) break;
        for (int kind = 0; kind < 2; ++kind) {
          if (kind == 1 && !d.squelchOpen) continue;
          if (d.timeSeconds < from)
            ++out.before[kind];
          else if (d.timeSeconds <= to)
            heard[kind] += static_cast<char>(d.c);
          else
            ++out.after[kind];
        }
      }
      // The closing space was sent too: printing it is no error.
      const std::string& ref = references[job.text];
      for (int kind = 0; kind < 2; ++kind)
        out.errors[kind] =
            std::min(quorvel::edit_distance(ref, heard[kind]), quorvel::edit_distance(ref + " ", heard[kind]));
      if (show) {
        std::lock_guard lock(showMutex);
        std::cerr << kReceiverNames[job.receiver] << ' ' << kSpeeds[job.speed].name() << ' ' << kPaths[job.path].label
                  << ' ' << snrs[job.snr] << " text " << job.text << " errors " << out.errors[0] << '/' << out.errors[1]
                  << " of " << ref.size() << ", noise prints before " << out.before[0] << '/' << out.before[1]
                  << " after " << out.after[0] << '/' << out.after[1] << "\n  " << heard[0] << "\n";
      }
    }
  };
  const unsigned threads =
      threadsWanted > 0 ? static_cast<unsigned>(threadsWanted) : std::max(1u, std::thread::hardware_concurrency());
  std::vector<std::thread> pool;
  for (unsigned i = 0; i < threads; ++i) pool.emplace_back(worker);
  for (auto& t : pool) t.join();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const double cpuSeconds = static_cast<double>(std::clock() - cpuStart) / CLOCKS_PER_SEC;

  const auto index = [&](std::size_t r, std::size_t s, std::size_t p, std::size_t k) {
    return ((r * std::size(kSpeeds) + s) * std::size(kPaths) + p) * snrs.size() + k;
  };
  std::vector<Point> points(std::size(kReceiverNames) * std::size(kSpeeds) * std::size(kPaths) * snrs.size());
  for (std::size_t j = 0; j < jobs.size(); ++j) {
    const Job& job = jobs[j];
    Point& pt = points[index(job.receiver, job.speed, job.path, job.snr)];
    const int h = half_of(job.text);
    pt.sent[h] += references[job.text].size();
    pt.textSent.resize(static_cast<std::size_t>(transmissions));
    pt.textErrors.resize(static_cast<std::size_t>(transmissions));
    pt.textSent[static_cast<std::size_t>(job.text)] = references[job.text].size();
    for (int kind = 0; kind < 2; ++kind) {
      pt.textErrors[static_cast<std::size_t>(job.text)][kind] = outcomes[j].errors[kind];
      pt.errors[h][kind] += outcomes[j].errors[kind];
      pt.before[kind] += outcomes[j].before[kind];
      pt.after[kind] += outcomes[j].after[kind];
    }
  }

  std::size_t totalChars = 0;
  for (const std::string& r : references) totalChars += r.size();
  double audioSeconds = 0.0;
  for (const auto& perSpeed : encoded)
    for (const auto& e : perSpeed) audioSeconds += static_cast<double>(e.size()) / kSampleRate;
  audioSeconds *= static_cast<double>(pathSet.size() * snrs.size() * receiverSet.size());
  const double lowest = snrs.front(), highest = snrs.back();
  const auto rows = [&](auto&& row) {
    for (std::size_t s : speedSet)
      for (std::size_t p : pathSet)
        for (std::size_t r : receiverSet) row(s, p, r);
  };
  const auto curve = [&](std::size_t s, std::size_t p, std::size_t r, int kind, int half) {
    std::vector<double> cer;
    for (std::size_t k = 0; k < snrs.size(); ++k) {
      const Point& pt = points[index(r, s, p, k)];
      cer.push_back(half < 0 ? pt.cer(kind) : pt.cer(kind, half));
    }
    return cer;
  };
  // The standard error of a crossing, by the jackknife over the
  // transmissions.
  const auto crossing_error = [&](std::size_t s, std::size_t p, std::size_t r, int kind, double target) {
    std::vector<double> leaveOneOut;
    for (std::size_t left = 0; left < static_cast<std::size_t>(transmissions); ++left) {
      std::vector<double> cer;
      for (std::size_t k = 0; k < snrs.size(); ++k) cer.push_back(points[index(r, s, p, k)].cer_without(kind, left));
      leaveOneOut.push_back(crossing(snrs, cer, target));
    }
    return quorvel::sweep::jackknife_error(crossing(snrs, curve(s, p, r, kind, -1), target), leaveOneOut);
  };

  std::ostringstream md;
  std::string receiverList;
  for (std::size_t r : receiverSet)
    receiverList += std::string(receiverList.empty() ? "" : " and ") + kReceiverNames[r];
  md << "Character error rate (CER) against SNR in 2500 Hz, " << totalChars << " characters per point in "
     << transmissions << " transmissions, each through its own channel seed (base seed " << baseSeed << "); "
     << receiverList << " receiver.\n"
     << "\"all\": every decoded character (squelch ignored); \"sq\": only characters printed with the squelch at its"
        " default 425.\n"
     << "Standard receiver at its defaults (AGC slow, hit parade 3), symbol averaging "
     << (slowAveraging ? "slow" : "fast") << "; deep receiver at its defaults"
     << (lag >= 0 ? " with decision lag " + std::to_string(lag) : std::string()) << ".\n";
  if (offsetHz != 0.0 || driftPpm != 0.0)
    md << "Channel: offset " << offsetHz << " Hz, sample-clock drift " << driftPpm << " ppm.\n";
  md << "\nHow the decoded characters are counted: a fresh receiver decodes each transmission (\" \\n\", the text,"
        " a closing space)";
  if (leadSeconds > 0.0)
    md << ", preceded by " << leadSeconds << " s without signal,";
  else
    md << " from its first sample (no noise before it),";
  md << " followed by 0.5 s, the deep receiver's lag and " << tailSeconds
     << " s more without signal; the channel puts noise over all of it. Every character decoded belongs to the"
        " stretch in which the receiver decided it (the deep receiver decides each symbol "
     << tuning.lag
     << " symbols late, so for it every stretch begins that much later): before the signal starts, a noise print"
        " \"before\"; from the start of the signal to 0.5 s after its end, the received text, compared with"
        " the text sent (Levenshtein distance; a closing space printed is no error, anything else decoded in"
        " that half second counts as an error); the following "
     << tailSeconds
     << " s, a noise print \"after\"; later ones are not counted. The CER counts only the received text; the noise"
        " prints are given on their own (\"all\": every one; \"sq\": those printed with the squelch open).";
  if (leadSeconds > 0.0)
    md << " What a receiver decides in its first moments on the signal may be made partly of the noise before it:"
          " it counts as received text, so as errors.";
  md << "\n\n";

  const auto span = [](int from, int to) {
    return from == to ? "transmission " + std::to_string(from)
                      : "transmissions " + std::to_string(from) + " to " + std::to_string(to);
  };
  const char* const kTargetNames[] = {"10 %", "5 %", "1 %"};
  const double kTargets[] = {0.10, 0.05, 0.01};
  md << "### SNR (dB in 2500 Hz) at which the CER first falls to 10 %, 5 % and 1 %\n\n";
  if (halves)
    md << "±: twice the figure's standard error by the jackknife over the transmissions (the figure read off"
          " every transmission but one, for each of them; the true figure lies within about 19 times in 20), but"
          " never less than half the difference between the figures of the two halves of the transmissions ("
       << span(1, transmissions / 2) << " and " << span(transmissions / 2 + 1, transmissions)
       << ", each half with its own texts and seeds). In brackets the two halves' figures when a figure, a"
          " half's or one without a transmission is off the range. ";
  md << "\"> " << highest << "\": not reached by " << highest << " dB; \"<= " << lowest << "\": already there at "
     << lowest << " dB.\n\n| speed | path | receiver |";
  for (const char* kind : {"all", "sq"})
    for (const char* target : kTargetNames) md << ' ' << target << ' ' << kind << " |";
  md << "\n|---|---|---|---|---|---|---|---|---|\n";
  rows([&](std::size_t s, std::size_t p, std::size_t r) {
    md << "| " << kSpeeds[s].label() << " | " << kPaths[p].label << " | " << kReceiverNames[r] << " |";
    for (int kind = 0; kind < 2; ++kind) {
      const std::vector<double> all = curve(s, p, r, kind, -1), a = curve(s, p, r, kind, 0),
                                b = curve(s, p, r, kind, 1);
      for (double target : kTargets)
        md << ' '
           << format_spread(crossing(snrs, all, target), crossing(snrs, a, target), crossing(snrs, b, target),
                            crossing_error(s, p, r, kind, target), halves, lowest, highest)
           << " |";
    }
    md << '\n';
  });

  // The floor, and the noise prints over the whole row.
  std::vector<std::size_t> floorPoints;
  for (std::size_t k = 0; k < snrs.size(); ++k)
    if (snrs[k] >= kFloorFrom - 1e-9 && snrs[k] <= kFloorTo + 1e-9) floorPoints.push_back(k);
  const double noiseRuns = static_cast<double>(snrs.size()) * transmissions;
  md << "\n### CER floor at +" << kFloorFrom << " to +" << kFloorTo << " dB, and noise prints\n\n"
     << "Floor: the errors over the characters sent at every point from +" << kFloorFrom << " to +" << kFloorTo
     << " dB together (\"—\" when the sweep has none). \"<= 1 % from\": the SNR from which the CER stays at or"
        " below 1 % up to "
     << highest << " dB. Noise prints: characters decoded from the noise before / after the transmissions, over"
     << " all " << snrs.size() << " points of the row (" << noiseRuns * leadSeconds << " s of noise before and "
     << noiseRuns * tailSeconds << " s after).\n\n"
     << "| speed | path | receiver | floor all | floor sq | <= 1 % all from | <= 1 % sq from |"
        " noise prints all | noise prints sq |\n|---|---|---|---|---|---|---|---|---|\n";
  rows([&](std::size_t s, std::size_t p, std::size_t r) {
    md << "| " << kSpeeds[s].label() << " | " << kPaths[p].label << " | " << kReceiverNames[r] << " |";
    for (int kind = 0; kind < 2; ++kind) {
      std::size_t errors = 0, sent = 0;
      for (std::size_t k : floorPoints) {
        errors += points[index(r, s, p, k)].errorCount(kind);
        sent += points[index(r, s, p, k)].chars();
      }
      char buf[64];
      if (sent)
        std::snprintf(buf, sizeof buf, " %.2f %% (%zu / %zu) |", 100.0 * errors / sent, errors, sent);
      else
        std::snprintf(buf, sizeof buf, " — |");
      md << buf;
    }
    for (int kind = 0; kind < 2; ++kind)
      md << ' ' << format_db(settled(snrs, curve(s, p, r, kind, -1), 0.01), lowest, highest) << " |";
    for (int kind = 0; kind < 2; ++kind) {
      std::size_t before = 0, after = 0;
      for (std::size_t k = 0; k < snrs.size(); ++k) {
        before += points[index(r, s, p, k)].before[kind];
        after += points[index(r, s, p, k)].after[kind];
      }
      md << ' ' << before << " / " << after << " |";
    }
    md << '\n';
  });

  md << "\n### CER in % per SNR (all / sq)\n\n| SNR dB |";
  rows([&](std::size_t s, std::size_t p, std::size_t r) {
    md << ' ' << kSpeeds[s].label() << ' ' << kPaths[p].label << ' ' << kReceiverNames[r] << " |";
  });
  md << "\n|---|";
  for (std::size_t i = 0; i < speedSet.size() * pathSet.size() * receiverSet.size(); ++i) md << "---|";
  md << '\n';
  for (std::size_t k = 0; k < snrs.size(); ++k) {
    md << "| " << snrs[k] << " |";
    rows([&](std::size_t s, std::size_t p, std::size_t r) {
      const Point& pt = points[index(r, s, p, k)];
      char buf[48];
      std::snprintf(buf, sizeof buf, " %.1f / %.1f |", 100.0 * pt.cer(0), 100.0 * pt.cer(1));
      md << buf;
    });
    md << '\n';
  }
  char timing[300];
  std::snprintf(timing, sizeof timing,
                "\nRun time: %.0f s on %u threads (%.0f s of CPU time) for %.0f s of audio: %.0f times real time by"
                " the wall clock, %.0f per CPU second.\n",
                seconds, threads, cpuSeconds, audioSeconds, audioSeconds / seconds, audioSeconds / cpuSeconds);
  md << timing;

  // One gnuplot data block per speed, path and receiver (in that order of
  // nesting), each point a line.
  std::error_code made;
  std::filesystem::create_directories(outDir, made);
  std::ofstream dat(outDir + "/sensitivity.dat");
  dat << "# receiver speed path snr_db cer_all cer_sq chars cer_all_half1 cer_all_half2 cer_sq_half1 cer_sq_half2"
         " noise_before_all noise_after_all noise_before_sq noise_after_sq\n";
  rows([&](std::size_t s, std::size_t p, std::size_t r) {
    for (std::size_t k = 0; k < snrs.size(); ++k) {
      const Point& pt = points[index(r, s, p, k)];
      dat << kReceiverNames[r] << ' ' << kSpeeds[s].name() << ' ' << kPaths[p].label << ' ' << snrs[k] << ' '
          << pt.cer(0) << ' ' << pt.cer(1) << ' ' << pt.chars() << ' ' << pt.cer(0, 0) << ' ' << pt.cer(0, 1) << ' '
          << pt.cer(1, 0) << ' ' << pt.cer(1, 1) << ' ' << pt.before[0] << ' ' << pt.after[0] << ' ' << pt.before[1]
          << ' ' << pt.after[1] << '\n';
    }
    dat << "\n\n";
  });

  std::cout << md.str();
  std::ofstream page(outDir + "/sensitivity.md");
  page << md.str();
  dat.close();
  page.close();
  if (!dat || !page) {
    std::cerr << "sensitivity_sweep: could not write " << outDir << "/sensitivity.dat and .md\n";
    return 1;
  }
  return 0;
}
