// Sensitivity sweep: the character error rate of the receivers against the
// signal-to-noise ratio (in 2500 Hz), for every speed, on a plain noisy path
// (AWGN) and on moderate and poor Watterson fading.
//
// Each point sends several transmissions of QSO text (each starting with
// " \n" like every transmission of the station), puts each through the
// simulated channel with its own seed, decodes it with a fresh receiver and
// counts the Levenshtein distance between the sent and the decoded text.
// Two figures per point: every decoded character (squelch ignored), and only
// the characters printed while the squelch was open at its default 425.
//
//   sensitivity_sweep [--quick] [--awgn-only] [--slow-averaging] [--out DIR]
//                     [--receiver standard|deep|both] [--speeds 6,4.5,3,2]
//                     [--snr FROM:TO] [--transmissions N] [--lag N]
//                     [--offset HZ] [--drift PPM] [--lead SECONDS] [--show]
//
// --quick: fewer characters and SNR steps, for a first look; --awgn-only:
// the plain path alone; --slow-averaging: the standard receiver with "Symbol
// Averaging" set to "Slow" instead of the default "Fast"; --receiver: which
// receivers (both by default); --speeds, --snr (1 dB steps), --transmissions:
// a smaller sweep; --lag: the deep receiver's decision delay in symbols;
// --offset, --drift, --lead: a frequency offset, a sample-clock drift and
// that much noise before each transmission; --show: each transmission's
// errors (all/sq), its length and what was decoded, on standard error.
//
// Writes the tables and the 1 % / 10 % points to standard output, and
// DIR/sensitivity.dat (one line per point, for gnuplot) and
// DIR/sensitivity.md (the same tables in Markdown). DIR defaults to docs.
#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <iostream>
#include <map>
#include <mutex>
#include <random>
#include <span>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "modem/speed.h"
#include "receiver/deep_receiver.h"
#include "tools/channel.h"
#include "tools/decode.h"
#include "tools/encode.h"

namespace {

using quorvel::ChannelOptions;
using quorvel::Fading;

const std::span<const quorvel::Speed> kSpeeds = quorvel::Speed::all();

struct Path {
  const char* label;
  Fading fading;
};
const Path kPaths[] = {{"AWGN", Fading::None}, {"moderate", Fading::Moderate}, {"poor", Fading::Poor}};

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

std::size_t levenshtein(const std::string& a, const std::string& b) {
  std::vector<std::size_t> prev(b.size() + 1), cur(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) prev[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    cur[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j)
      cur[j] = std::min({prev[j] + 1, cur[j - 1] + 1, prev[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
    std::swap(prev, cur);
  }
  return prev[b.size()];
}

struct Point {
  std::size_t sent = 0;
  std::size_t errorsAll = 0;      // squelch ignored
  std::size_t errorsSquelch = 0;  // default squelch 425
  double cer(bool squelch) const {
    return sent ? static_cast<double>(squelch ? errorsSquelch : errorsAll) / static_cast<double>(sent) : 0.0;
  }
};

// The SNR at which the CER first falls to `target` going up the SNR axis:
// the first point at or below the target, interpolated linearly in log(CER)
// with the point before it. NaN when it never falls that low, -inf when it
// is already there at the lowest SNR. (Single errors further up, for
// instance a fade, show in the full table, not here.)
double crossing(const std::vector<double>& snrs, const std::vector<double>& cer, double target) {
  for (std::size_t i = 0; i < cer.size(); ++i) {
    if (cer[i] > target) continue;
    if (i == 0) return -INFINITY;
    const double floorCer = 1e-4;  // a measured 0 counts as this for the interpolation
    const double y0 = std::log(cer[i - 1]), y1 = std::log(std::max(cer[i], floorCer));
    const double t = (std::log(target) - y0) / (y1 - y0);
    return snrs[i - 1] + t * (snrs[i] - snrs[i - 1]);
  }
  return NAN;
}

std::string format_db(double v) {
  if (std::isnan(v)) return "not reached";
  if (std::isinf(v)) return "below range";
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f", v);
  return buf;
}

}  // namespace

int main(int argc, char** argv) {
  bool quick = false, awgnOnly = false, slowAveraging = false;
  std::string outDir = "docs", receivers = "both";
  std::vector<std::size_t> speedSet = {0, 1, 2, 3};
  double snrFrom = NAN, snrTo = NAN, offsetHz = 0.0, driftPpm = 0.0, leadSeconds = 0.0;
  int transmissionsWanted = 0, lag = -1;
  quorvel::DeepTuning tuning;
  bool show = false;
  const auto usage = [] {
    std::cerr << "usage: sensitivity_sweep [--quick] [--awgn-only] [--slow-averaging] [--out DIR]\n"
                 "       [--receiver standard|deep|both] [--speeds 6,4.5,3,2] [--snr FROM:TO]\n"
                 "       [--transmissions N] [--lag N] [--offset HZ] [--drift PPM] [--lead SECONDS] [--show]\n";
    return 2;
  };
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const bool more = i + 1 < argc;
    if (a == "--quick")
      quick = true;
    else if (a == "--awgn-only")
      awgnOnly = true;
    else if (a == "--slow-averaging")
      slowAveraging = true;
    else if (a == "--out" && more)
      outDir = argv[++i];
    else if (a == "--receiver" && more)
      receivers = argv[++i];
    else if (a == "--speeds" && more) {
      speedSet.clear();
      std::stringstream list(argv[++i]);
      for (std::string item; std::getline(list, item, ',');)
        for (std::size_t s = 0; s < std::size(kSpeeds); ++s)
          if (item == kSpeeds[s].name()) speedSet.push_back(s);
      if (speedSet.empty()) return usage();
    } else if (a == "--snr" && more) {
      if (std::sscanf(argv[++i], "%lf:%lf", &snrFrom, &snrTo) != 2 || snrFrom > snrTo) return usage();
    } else if (a == "--transmissions" && more)
      transmissionsWanted = std::atoi(argv[++i]);
    else if (a == "--lag" && more)
      tuning.lag = lag = std::atoi(argv[++i]);
    else if (a == "--tune" && more) {
      // name=value of a DeepTuning field, for exploring.
      char name[64];
      double v = 0;
      if (std::sscanf(argv[++i], "%63[^=]=%lf", name, &v) != 2) return usage();
      const std::string n = name;
      if (n == "timingAlpha")
        tuning.timingAlpha = static_cast<float>(v);
      else if (n == "noiseAlpha")
        tuning.noiseAlpha = static_cast<float>(v);
      else if (n == "signalAlpha")
        tuning.signalAlpha = static_cast<float>(v);
      else if (n == "squelchDb")
        tuning.squelchDb = static_cast<float>(v);
      else if (n == "jumpRatio")
        tuning.jumpRatio = static_cast<float>(v);
      else if (n == "jumpPersistence")
        tuning.jumpPersistence = static_cast<int>(v);
      else if (n == "frequencyAlpha")
        tuning.frequencyAlpha = static_cast<float>(v);
      else if (n == "groupAlpha")
        tuning.groupAlpha = static_cast<float>(v);
      else if (n == "gateDb")
        tuning.gateDb = static_cast<float>(v);
      else if (n == "silenceState")
        tuning.silenceState = v != 0;
      else if (n == "silenceBias")
        tuning.silenceBias = static_cast<float>(v);
      else if (n == "silenceCap")
        tuning.silenceCap = static_cast<float>(v);
      else if (n == "silenceCost")
        tuning.silenceCost = static_cast<float>(v);
      else if (n == "squelchReach")
        tuning.squelchReach = static_cast<int>(v);
      else if (n == "findGroup")
        tuning.findGroup = v != 0;
      else
        return usage();
    } else if (a == "--offset" && more)
      offsetHz = std::atof(argv[++i]);
    else if (a == "--drift" && more)
      driftPpm = std::atof(argv[++i]);
    else if (a == "--lead" && more)
      leadSeconds = std::atof(argv[++i]);
    else if (a == "--show")
      show = true;
    else
      return usage();
  }
  if (receivers != "standard" && receivers != "deep" && receivers != "both") return usage();
  const char* const kReceiverNames[] = {"standard", "deep"};
  std::vector<std::size_t> receiverSet;
  if (receivers != "deep") receiverSet.push_back(0);
  if (receivers != "standard") receiverSet.push_back(1);

  const int transmissions = transmissionsWanted > 0 ? transmissionsWanted : quick ? 1 : 4;
  const std::size_t charsPerTransmission = quick ? 80 : 150;
  // 1 dB steps where the plain path goes from nothing to everything, then
  // 2 dB steps up to where the squelch opens and fading stops hurting.
  std::vector<double> snrs;
  if (!std::isnan(snrFrom)) {
    for (double s = snrFrom; s <= snrTo + 1e-9; s += 1.0) snrs.push_back(s);
  } else {
    for (double s = -26.0; s < 0.0; s += 1.0) snrs.push_back(s);
    for (double s = 0.0; s <= (quick ? 4.0 : 16.0); s += 2.0) snrs.push_back(s);
  }

  // The texts: " \n" + body, sent with a closing space (the receiver prints
  // a character when the next symbol arrives, so the space brings out the
  // last one of the body and is itself not expected back), followed by half
  // a second without signal (the receiver goes on listening after the
  // transmission; noise fills it like the rest), and three symbols more for
  // the deep receiver, which decides a few symbols late.
  std::mt19937_64 textRng(20260101);
  std::vector<std::string> references;
  for (int t = 0; t < transmissions; ++t) references.push_back(" \n" + make_text(textRng, charsPerTransmission));

  const auto start = std::chrono::steady_clock::now();
  const std::clock_t cpuStart = std::clock();
  // Encoded once per speed and text.
  std::vector<std::vector<std::vector<float>>> encoded(std::size(kSpeeds));
  std::vector<std::vector<double>> signalEnd(std::size(kSpeeds));  // seconds
  for (std::size_t s : speedSet)
    for (const std::string& r : references) {
      std::vector<float> samples = quorvel::encode_samples(r + " ", kSpeeds[s].factor());
      samples.insert(samples.begin(), static_cast<std::size_t>(leadSeconds * 12000.0), 0.0f);
      signalEnd[s].push_back(static_cast<double>(samples.size()) / 12000.0);
      samples.resize(samples.size() + 6000 + static_cast<std::size_t>(3.0 * 2048 * kSpeeds[s].factor()), 0.0f);
      encoded[s].push_back(std::move(samples));
    }

  const std::size_t pathCount = awgnOnly ? 1 : std::size(kPaths);
  struct Job {
    std::size_t receiver, speed, path, snr;
    int text;
  };
  std::vector<Job> jobs;
  // The slowest speed first, so that the two threads finish together.
  for (std::size_t r : receiverSet)
    for (auto it = speedSet.rbegin(); it != speedSet.rend(); ++it)
      for (std::size_t p = 0; p < pathCount; ++p)
        for (std::size_t k = 0; k < snrs.size(); ++k)
          for (int t = 0; t < transmissions; ++t) jobs.push_back({r, *it, p, k, t});

  const std::size_t receiverCount = std::size(kReceiverNames);
  const auto index = [&](std::size_t r, std::size_t s, std::size_t p, std::size_t k) {
    return ((r * std::size(kSpeeds) + s) * std::size(kPaths) + p) * snrs.size() + k;
  };
  std::vector<Point> points(receiverCount * std::size(kSpeeds) * std::size(kPaths) * snrs.size());
  std::vector<std::array<std::size_t, 2>> errors(jobs.size());
  std::atomic<std::size_t> next{0};
  const auto worker = [&] {
    for (std::size_t j; (j = next.fetch_add(1)) < jobs.size();) {
      const Job& job = jobs[j];
      ChannelOptions o;
      o.snrDb = snrs[job.snr];
      o.bandwidthHz = 2500.0;
      o.fading = kPaths[job.path].fading;
      o.offsetHz = offsetHz;
      o.driftPpm = driftPpm;
      // The same channel for both receivers.
      o.seed = 1000003ull * (job.speed + 1) + 10007ull * (job.path + 1) + 101ull * job.snr + job.text;
      const std::vector<float> rx = quorvel::apply_channel(encoded[job.speed][job.text], o);
      quorvel::DecodeOptions decodeOptions;
      decodeOptions.fastAveraging = !slowAveraging;
      decodeOptions.deep = job.receiver == 1;
      decodeOptions.speedFactor = kSpeeds[job.speed].factor();
      decodeOptions.deepTuning = tuning;
      std::vector<quorvel::DecodedChar> chars = quorvel::decode_samples(rx, decodeOptions);
      // The closing space was sent too: printing it (when noise after the
      // transmission brings a further symbol) is no error.
      const std::string& ref = references[job.text];
      const auto distance = [&ref](const std::string& decoded) {
        return std::min(levenshtein(ref, decoded), levenshtein(ref + " ", decoded));
      };
      const std::size_t squelched = distance(quorvel::decoded_text(chars, false));
      // Squelch ignored: what the receiver decided while it heard the
      // transmission, up to half a second after its end; the deep receiver
      // decides its symbols `lag` symbols late, so for it the half second
      // is counted from its decision of the last symbol.
      double cutoff = signalEnd[job.speed][job.text] / (1.0 + driftPpm * 1e-6) + 0.5;
      if (decodeOptions.deep) cutoff += tuning.lag * 2048.0 * kSpeeds[job.speed].factor() / 12000.0;
      std::erase_if(chars, [cutoff](const quorvel::DecodedChar& d) { return d.timeSeconds > cutoff; });
      errors[j] = {distance(quorvel::decoded_text(chars, true)), squelched};
      if (show) {
        static std::mutex m;
        std::lock_guard lock(m);
        std::cerr << kReceiverNames[job.receiver] << ' ' << kSpeeds[job.speed].name() << ' ' << kPaths[job.path].label
                  << ' ' << snrs[job.snr] << " text " << job.text << " errors " << errors[j][0] << '/' << errors[j][1]
                  << " of " << ref.size() << "\n  " << quorvel::decoded_text(chars, true) << "\n";
      }
    }
  };
  const unsigned threads = std::max(1u, std::min(2u, std::thread::hardware_concurrency()));
  std::vector<std::thread> pool;
  for (unsigned i = 0; i < threads; ++i) pool.emplace_back(worker);
  for (auto& t : pool) t.join();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const double cpuSeconds = static_cast<double>(std::clock() - cpuStart) / CLOCKS_PER_SEC;

  for (std::size_t j = 0; j < jobs.size(); ++j) {
    Point& pt = points[index(jobs[j].receiver, jobs[j].speed, jobs[j].path, jobs[j].snr)];
    pt.sent += references[jobs[j].text].size();
    pt.errorsAll += errors[j][0];
    pt.errorsSquelch += errors[j][1];
  }

  std::size_t totalChars = 0;
  for (const std::string& r : references) totalChars += r.size();
  double audioSeconds = 0.0;
  for (const auto& perSpeed : encoded)
    for (const auto& e : perSpeed) audioSeconds += static_cast<double>(e.size()) / 12000.0;
  audioSeconds *= static_cast<double>(pathCount * snrs.size() * receiverSet.size());

  std::ostringstream md;
  md << "Character error rate (CER) against SNR in 2500 Hz, " << totalChars << " characters per point ("
     << transmissions << " transmissions, each through its own channel seed).\n"
     << "\"all\": every decoded character (squelch ignored); \"sq\": only characters printed with the squelch at its"
        " default 425.\n"
     << "Standard receiver at its defaults (AGC slow, hit parade 3), symbol averaging "
     << (slowAveraging ? "slow" : "fast") << "; deep receiver at its defaults"
     << (lag >= 0 ? " with decision lag " + std::to_string(lag) : std::string()) << ".\n";
  if (offsetHz != 0.0 || driftPpm != 0.0 || leadSeconds != 0.0)
    md << "Channel: offset " << offsetHz << " Hz, sample-clock drift " << driftPpm << " ppm, " << leadSeconds
       << " s of noise before each transmission.\n";
  md << '\n';

  // The points where the CER falls to 1 % and to 10 %.
  md << "### SNR (dB in 2500 Hz) at which the CER falls to 10 % and to 1 %\n\n"
     << "| speed | path | receiver | 10 % all | 1 % all | 10 % sq | 1 % sq |\n|---|---|---|---|---|---|---|\n";
  std::ofstream dat(outDir + "/sensitivity.dat");
  dat << "# receiver speed path snr_db cer_all cer_squelch chars\n";
  for (std::size_t s : speedSet)
    for (std::size_t p = 0; p < pathCount; ++p)
      for (std::size_t r : receiverSet) {
        std::vector<double> all, sq;
        for (std::size_t k = 0; k < snrs.size(); ++k) {
          const Point& pt = points[index(r, s, p, k)];
          all.push_back(pt.cer(false));
          sq.push_back(pt.cer(true));
          dat << kReceiverNames[r] << ' ' << kSpeeds[s].name() << ' ' << kPaths[p].label << ' ' << snrs[k] << ' '
              << pt.cer(false) << ' ' << pt.cer(true) << ' ' << pt.sent << '\n';
        }
        dat << "\n\n";  // one gnuplot data block per receiver, speed and path
        md << "| " << kSpeeds[s].label() << " | " << kPaths[p].label << " | " << kReceiverNames[r] << " | "
           << format_db(crossing(snrs, all, 0.10)) << " | " << format_db(crossing(snrs, all, 0.01)) << " | "
           << format_db(crossing(snrs, sq, 0.10)) << " | " << format_db(crossing(snrs, sq, 0.01)) << " |\n";
      }

  md << "\n### CER in % per SNR (all / sq)\n\n| SNR dB |";
  for (std::size_t s : speedSet)
    for (std::size_t p = 0; p < pathCount; ++p)
      for (std::size_t r : receiverSet)
        md << ' ' << kSpeeds[s].label() << ' ' << kPaths[p].label << ' ' << kReceiverNames[r] << " |";
  md << "\n|---|";
  for (std::size_t i = 0; i < speedSet.size() * pathCount * receiverSet.size(); ++i) md << "---|";
  md << '\n';
  for (std::size_t k = 0; k < snrs.size(); ++k) {
    md << "| " << snrs[k] << " |";
    for (std::size_t s : speedSet)
      for (std::size_t p = 0; p < pathCount; ++p)
        for (std::size_t r : receiverSet) {
          const Point& pt = points[index(r, s, p, k)];
          char buf[48];
          std::snprintf(buf, sizeof buf, " %.1f / %.1f |", 100.0 * pt.cer(false), 100.0 * pt.cer(true));
          md << buf;
        }
    md << '\n';
  }
  char timing[300];
  std::snprintf(timing, sizeof timing,
                "\nRun time: %.0f s on %u threads (%.0f s of CPU time) for %.0f s of audio: %.0f times real time by"
                " the wall clock, %.0f per CPU second.\n",
                seconds, threads, cpuSeconds, audioSeconds, audioSeconds / seconds, audioSeconds / cpuSeconds);
  md << timing;

  std::cout << md.str();
  std::ofstream(outDir + "/sensitivity.md") << md.str();
  return 0;
}
