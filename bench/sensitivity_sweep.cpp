// Sensitivity sweep: the character error rate of the receiver against the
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
//
// --quick: fewer characters and SNR steps, for a first look; --awgn-only:
// the plain path alone; --slow-averaging: the receiver with "Symbol
// Averaging" set to "Slow" instead of the default "Fast".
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
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tools/channel.h"
#include "tools/decode.h"
#include "tools/encode.h"

namespace {

using quorvel::ChannelOptions;
using quorvel::Fading;

struct Speed {
  const char* label;
  float factor;
};
const Speed kSpeeds[] = {{"6", 1.0f}, {"4.5", 1.5f}, {"3", 2.0f}, {"2", 3.0f}};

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
  std::string outDir = "docs";
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--quick") quick = true;
    else if (a == "--awgn-only") awgnOnly = true;
    else if (a == "--slow-averaging") slowAveraging = true;
    else if (a == "--out" && i + 1 < argc) outDir = argv[++i];
    else {
      std::cerr << "usage: sensitivity_sweep [--quick] [--awgn-only] [--slow-averaging] [--out DIR]\n";
      return 2;
    }
  }

  const int transmissions = quick ? 1 : 4;          // per point, each its own text and seed
  const std::size_t charsPerTransmission = quick ? 80 : 150;
  // 1 dB steps where the plain path goes from nothing to everything, then
  // 2 dB steps up to where the squelch opens and fading stops hurting.
  std::vector<double> snrs;
  for (double s = -26.0; s < 0.0; s += 1.0) snrs.push_back(s);
  for (double s = 0.0; s <= (quick ? 4.0 : 16.0); s += 2.0) snrs.push_back(s);

  // The texts: " \n" + body, sent with a closing space (the receiver prints
  // a character when the next symbol arrives, so the space brings out the
  // last one of the body and is itself not expected back), followed by half
  // a second without signal (the receiver goes on listening after the
  // transmission; noise fills it like the rest).
  std::mt19937_64 textRng(20260101);
  std::vector<std::string> references;
  for (int t = 0; t < transmissions; ++t) references.push_back(" \n" + make_text(textRng, charsPerTransmission));

  const auto start = std::chrono::steady_clock::now();
  const std::clock_t cpuStart = std::clock();
  // Encoded once per speed and text.
  std::vector<std::vector<std::vector<float>>> encoded(std::size(kSpeeds));
  for (std::size_t s = 0; s < std::size(kSpeeds); ++s)
    for (const std::string& r : references) {
      std::vector<float> samples = quorvel::encode_samples(r + " ", kSpeeds[s].factor);
      samples.resize(samples.size() + 6000, 0.0f);
      encoded[s].push_back(std::move(samples));
    }

  const std::size_t pathCount = awgnOnly ? 1 : std::size(kPaths);
  quorvel::DecodeOptions decodeOptions;
  decodeOptions.fastAveraging = !slowAveraging;
  struct Job {
    std::size_t speed, path, snr;
    int text;
  };
  std::vector<Job> jobs;
  // The slowest speed first, so that the two threads finish together.
  for (std::size_t s = std::size(kSpeeds); s-- > 0;)
    for (std::size_t p = 0; p < pathCount; ++p)
      for (std::size_t k = 0; k < snrs.size(); ++k)
        for (int t = 0; t < transmissions; ++t) jobs.push_back({s, p, k, t});

  std::vector<Point> points(std::size(kSpeeds) * std::size(kPaths) * snrs.size());
  std::vector<std::array<std::size_t, 2>> errors(jobs.size());
  std::atomic<std::size_t> next{0};
  const auto worker = [&] {
    for (std::size_t j; (j = next.fetch_add(1)) < jobs.size();) {
      const Job& job = jobs[j];
      ChannelOptions o;
      o.snrDb = snrs[job.snr];
      o.bandwidthHz = 2500.0;
      o.fading = kPaths[job.path].fading;
      o.seed = 1000003ull * (job.speed + 1) + 10007ull * (job.path + 1) + 101ull * job.snr + job.text;
      const std::vector<float> rx = quorvel::apply_channel(encoded[job.speed][job.text], o);
      const std::vector<quorvel::DecodedChar> chars = quorvel::decode_samples(rx, decodeOptions);
      // The closing space was sent too: printing it (when noise after the
      // transmission brings a further symbol) is no error.
      const std::string& ref = references[job.text];
      const auto distance = [&ref](const std::string& decoded) {
        return std::min(levenshtein(ref, decoded), levenshtein(ref + " ", decoded));
      };
      errors[j] = {distance(quorvel::decoded_text(chars, true)), distance(quorvel::decoded_text(chars, false))};
    }
  };
  const unsigned threads = std::max(1u, std::min(2u, std::thread::hardware_concurrency()));
  std::vector<std::thread> pool;
  for (unsigned i = 0; i < threads; ++i) pool.emplace_back(worker);
  for (auto& t : pool) t.join();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const double cpuSeconds = static_cast<double>(std::clock() - cpuStart) / CLOCKS_PER_SEC;

  const auto index = [&](std::size_t s, std::size_t p, std::size_t k) {
    return (s * std::size(kPaths) + p) * snrs.size() + k;
  };
  for (std::size_t j = 0; j < jobs.size(); ++j) {
    Point& pt = points[index(jobs[j].speed, jobs[j].path, jobs[j].snr)];
    pt.sent += references[jobs[j].text].size();
    pt.errorsAll += errors[j][0];
    pt.errorsSquelch += errors[j][1];
  }

  std::size_t totalChars = 0;
  for (const std::string& r : references) totalChars += r.size();
  double audioSeconds = 0.0;
  for (const auto& perSpeed : encoded)
    for (const auto& e : perSpeed) audioSeconds += static_cast<double>(e.size()) / 12000.0;
  audioSeconds *= static_cast<double>(pathCount * snrs.size());

  std::ostringstream md;
  md << "Character error rate (CER) against SNR in 2500 Hz, " << totalChars
     << " characters per point (" << transmissions << " transmissions, each through its own channel seed).\n"
     << "\"all\": every decoded character (squelch ignored); \"sq\": only characters printed with the squelch at its"
        " default 425.\n"
     << "Receiver defaults (AGC slow, hit parade 3), symbol averaging " << (slowAveraging ? "slow" : "fast") << ".\n\n";

  // The points where the CER falls to 1 % and to 10 %.
  md << "### SNR (dB in 2500 Hz) at which the CER falls to 10 % and to 1 %\n\n"
     << "| speed | path | 10 % all | 1 % all | 10 % sq | 1 % sq |\n|---|---|---|---|---|---|\n";
  std::ofstream dat(outDir + "/sensitivity.dat");
  dat << "# speed path snr_db cer_all cer_squelch chars\n";
  for (std::size_t s = 0; s < std::size(kSpeeds); ++s)
    for (std::size_t p = 0; p < pathCount; ++p) {
      std::vector<double> all, sq;
      for (std::size_t k = 0; k < snrs.size(); ++k) {
        const Point& pt = points[index(s, p, k)];
        all.push_back(pt.cer(false));
        sq.push_back(pt.cer(true));
        dat << kSpeeds[s].label << ' ' << kPaths[p].label << ' ' << snrs[k] << ' ' << pt.cer(false) << ' '
            << pt.cer(true) << ' ' << pt.sent << '\n';
      }
      dat << "\n\n";  // one gnuplot data block per speed and path
      md << "| " << kSpeeds[s].label << " baud | " << kPaths[p].label << " | " << format_db(crossing(snrs, all, 0.10))
         << " | " << format_db(crossing(snrs, all, 0.01)) << " | " << format_db(crossing(snrs, sq, 0.10)) << " | "
         << format_db(crossing(snrs, sq, 0.01)) << " |\n";
    }

  md << "\n### CER in % per SNR (all / sq)\n\n| SNR dB |";
  for (const Speed& sp : kSpeeds)
    for (std::size_t p = 0; p < pathCount; ++p) md << ' ' << sp.label << " baud " << kPaths[p].label << " |";
  md << "\n|---|";
  for (std::size_t i = 0; i < std::size(kSpeeds) * pathCount; ++i) md << "---|";
  md << '\n';
  for (std::size_t k = 0; k < snrs.size(); ++k) {
    md << "| " << snrs[k] << " |";
    for (std::size_t s = 0; s < std::size(kSpeeds); ++s)
      for (std::size_t p = 0; p < pathCount; ++p) {
        const Point& pt = points[index(s, p, k)];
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
