#include <fftw3.h>
#include <gtest/gtest.h>
#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/channel.h"
#include "tools/encode.h"
#include "tools/wav_io.h"

namespace quorvel {
namespace {

constexpr double kRate = 12000.0;
constexpr double kPi = 3.14159265358979323846;

std::vector<float> tone(double hz, double seconds, double amplitude = 1.0) {
  std::vector<float> v(static_cast<std::size_t>(seconds * kRate));
  for (std::size_t i = 0; i < v.size(); ++i)
    v[i] = static_cast<float>(amplitude * std::sin(2.0 * kPi * hz * i / kRate));
  return v;
}

// Power of x within [lo, hi) Hz, from its periodogram.
double band_power(const std::vector<float>& x, double lo, double hi) {
  const int n = static_cast<int>(x.size());
  std::vector<double> in(x.begin(), x.end());
  auto* out = static_cast<fftw_complex*>(fftw_malloc(sizeof(fftw_complex) * (n / 2 + 1)));
  fftw_plan plan = fftw_plan_dft_r2c_1d(n, in.data(), out, FFTW_ESTIMATE);
  fftw_execute(plan);
  double sum = 0.0;
  for (int k = 1; k < n / 2; ++k) {
    const double f = k * kRate / n;
    if (f >= lo && f < hi) sum += out[k][0] * out[k][0] + out[k][1] * out[k][1];
  }
  fftw_destroy_plan(plan);
  fftw_free(out);
  return 2.0 * sum / (static_cast<double>(n) * n);
}

// Frequency of a steady tone from its upward zero crossings (first to last).
double measured_frequency(const std::vector<float>& x) {
  double first = -1.0, last = 0.0;
  int crossings = 0;
  for (std::size_t i = 1; i < x.size(); ++i) {
    if (x[i - 1] < 0.0f && x[i] >= 0.0f) {
      const double t = (i - 1) + x[i - 1] / (x[i - 1] - x[i]);  // interpolated crossing
      if (first < 0.0)
        first = t;
      else
        ++crossings;
      last = t;
    }
  }
  return crossings * kRate / (last - first);
}

// The amplitude of a steady tone at a whole number of Hz, in blocks of 10 ms
// (whole periods, so that the block RMS follows only the slow fading).
std::vector<double> envelope(const std::vector<float>& x) {
  std::vector<double> env;
  for (std::size_t start = 0; start + 120 <= x.size(); start += 120) {
    double s = 0.0;
    for (std::size_t i = start; i < start + 120; ++i) s += static_cast<double>(x[i]) * x[i];
    env.push_back(std::sqrt(s / 120.0));
  }
  return env;
}

double mean_square(const std::vector<float>& x) {
  double s = 0.0;
  for (float v : x) s += static_cast<double>(v) * v;
  return s / static_cast<double>(x.size());
}

TEST(Channel, NoiseInTheStatedBandwidthSitsAtTheRequestedSnr) {
  // The noise alone is the output minus the input (no fading, offset or drift).
  struct Case {
    double snr, bandwidth, silenceSeconds;
  };
  const Case cases[] = {{-10.0, 2500.0, 0.0}, {3.0, 2500.0, 2.0}, {-20.0, 500.0, 0.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.snr);
    std::vector<float> in = tone(1000.0, 60.0);
    // Silence around the transmission does not count into the signal power.
    std::vector<float> padded(static_cast<std::size_t>(c.silenceSeconds * kRate), 0.0f);
    padded.insert(padded.end(), in.begin(), in.end());
    padded.resize(padded.size() + static_cast<std::size_t>(c.silenceSeconds * kRate), 0.0f);
    EXPECT_NEAR(channel_signal_power(padded), 0.5, 1e-3);

    ChannelOptions o;
    o.snrDb = c.snr;
    o.bandwidthHz = c.bandwidth;
    o.seed = 7;
    const std::vector<float> out = apply_channel(padded, o);
    ASSERT_EQ(out.size(), padded.size());
    std::vector<float> noise(out.size());
    for (std::size_t i = 0; i < out.size(); ++i) noise[i] = out[i] - padded[i];
    // White: two different bands of the stated width hold the same power.
    for (double lo : {200.0, 3000.0}) {
      const double measured = 10.0 * std::log10(0.5 / band_power(noise, lo, lo + c.bandwidth));
      EXPECT_NEAR(measured, c.snr, 0.3) << "band from " << lo << " Hz";
    }
    // And its total power covers the whole 0 ... 6000 Hz band.
    EXPECT_NEAR(10.0 * std::log10(0.5 / mean_square(noise)), c.snr - 10.0 * std::log10(6000.0 / c.bandwidth), 0.1);
  }
}

TEST(Channel, SameSeedSameOutputOtherSeedOtherOutput) {
  const std::vector<float> in = tone(1100.0, 5.0, 0.7);
  ChannelOptions o;
  o.snrDb = -5.0;
  o.fading = Fading::Moderate;
  o.offsetHz = 12.0;
  o.driftPpm = 30.0;
  o.seed = 42;
  const std::vector<float> a = apply_channel(in, o);
  const std::vector<float> b = apply_channel(in, o);
  EXPECT_EQ(a, b);
  o.seed = 43;
  const std::vector<float> c = apply_channel(in, o);
  ASSERT_EQ(a.size(), c.size());
  EXPECT_NE(a, c);
  // No SNR: no noise; nothing else asked for: the input comes back unchanged.
  EXPECT_EQ(apply_channel(in, ChannelOptions{}), in);
}

TEST(Channel, OffsetMovesAToneByTheGivenHertz) {
  // Tones across the band: the Hilbert transformer holds from 150 Hz to
  // 5850 Hz, alike at both ends (its response is mirrored about 3000 Hz).
  struct Case {
    double tone, offset;
  };
  const Case cases[] = {{1000.0, 37.5}, {1000.0, -100.0}, {1000.0, 0.3}, {1000.0, 2000.0}, {200.0, 50.0},
                        {4000.0, -120.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.tone << " Hz moved by " << c.offset);
    const std::vector<float> in = tone(c.tone, 10.0);
    ChannelOptions o;
    o.offsetHz = c.offset;
    const std::vector<float> out = apply_channel(in, o);
    ASSERT_EQ(out.size(), in.size());
    const std::vector<float> middle(out.begin() + 12000, out.end() - 12000);
    EXPECT_NEAR(measured_frequency(middle), c.tone + c.offset, 0.02);
    // A single-sideband shift: the amplitude is kept, no image appears (the
    // image of an imperfect shift lies as far below the tone as the signal
    // moved up).
    EXPECT_NEAR(mean_square(middle), 0.5, 0.005);
    if (std::fabs(c.offset) > 2.0) {
      const double image = std::fabs(c.tone - c.offset);
      EXPECT_LT(band_power(middle, image - 1.0, image + 1.0), 0.5e-8);
    }
  }
}

TEST(Channel, DriftStretchesTheSignalByThePpmFactor) {
  const std::vector<float> in = tone(1000.0, 100.0);
  for (double ppm : {100.0, -50.0, 1000.0}) {
    SCOPED_TRACE(ppm);
    ChannelOptions o;
    o.driftPpm = ppm;
    const std::vector<float> out = apply_channel(in, o);
    // A fast sender clock: fewer samples for the same content, higher tones.
    EXPECT_NEAR(static_cast<double>(out.size()), in.size() / (1.0 + ppm * 1e-6), 1.0);
    const std::vector<float> middle(out.begin() + 12000, out.end() - 12000);
    EXPECT_NEAR(measured_frequency(middle), 1000.0 * (1.0 + ppm * 1e-6), 0.005);
  }
}

TEST(Channel, FadingKeepsThePowerAndFadesFasterOnWorsePaths) {
  // Level crossings per second of a Rayleigh envelope at rho times its RMS:
  // 2 sqrt(pi) f_rms rho exp(-rho^2), where f_rms, the RMS Doppler width, is
  // the standard deviation sigma = spread / 2 of the Gaussian spectrum. At the
  // median rho^2 = ln 2: about 1.48 sigma.
  struct Case {
    Fading fading;
    double spread;
    double seconds;
  };
  const Case cases[] = {{Fading::Good, 0.1, 600.0}, {Fading::Moderate, 0.5, 150.0}, {Fading::Poor, 1.0, 100.0}};
  double previousRate = 0.0;
  for (const Case& c : cases) {
    SCOPED_TRACE(fading_name(c.fading));
    const std::vector<float> in = tone(1000.0, c.seconds);
    double power = 0.0, rate = 0.0;
    const int seeds = 3;
    for (int seed = 1; seed <= seeds; ++seed) {
      ChannelOptions o;
      o.fading = c.fading;
      o.seed = static_cast<std::uint64_t>(seed);
      const std::vector<float> out = apply_channel(in, o);
      ASSERT_EQ(out.size(), in.size());
      power += mean_square(out) / seeds;
      std::vector<double> env = envelope(out);
      std::vector<double> sorted = env;
      std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
      const double median = sorted[sorted.size() / 2];
      int crossings = 0;
      for (std::size_t i = 1; i < env.size(); ++i) crossings += env[i - 1] < median && env[i] >= median;
      rate += crossings / c.seconds / seeds;
    }
    EXPECT_NEAR(power, 0.5, 0.5 * 0.15);
    const double expected = 2.0 * std::sqrt(kPi) * (c.spread / 2.0) * std::sqrt(std::log(2.0)) * 0.5;
    EXPECT_NEAR(rate, expected, expected * 0.25);
    EXPECT_GT(rate, previousRate * 1.5);
    previousRate = rate;
  }
}

TEST(Channel, AStreamCutIntoAnyBlocksIsTheRecordingsChannelLateByItsLatency) {
  // A transmission with silence around it, through everything but the drift.
  std::vector<float> in(6000, 0.0f);
  const std::vector<float> t = tone(1234.5, 8.0, 0.8);
  in.insert(in.end(), t.begin(), t.end());
  in.resize(in.size() + 6000, 0.0f);
  ChannelOptions o;
  o.snrDb = 3.0;
  o.fading = Fading::Poor;
  o.offsetHz = -21.0;
  o.seed = 5;
  const std::vector<float> recording = apply_channel(in, o);

  const auto stream = [&](std::size_t block) {
    StreamingChannel channel(o, channel_signal_power(in));
    EXPECT_EQ(channel.latency(), StreamingChannel::kHilbertDelay);
    std::vector<float> out = in;
    for (std::size_t i = 0; i < out.size(); i += block) channel.process(out.data() + i, std::min(block, out.size() - i));
    return out;
  };
  const std::vector<float> whole = stream(in.size());
  for (std::size_t block : {1u, 64u, 1000u}) EXPECT_EQ(stream(block), whole) << block;
  const std::size_t lag = StreamingChannel::kHilbertDelay;
  EXPECT_EQ(std::vector<float>(whole.begin() + lag, whole.end()), std::vector<float>(recording.begin(), recording.end() - lag));
  // Nothing but noise: no latency.
  EXPECT_EQ(StreamingChannel(ChannelOptions{.snrDb = 0.0}).latency(), 0);
}

TEST(Channel, AStreamsNoiseIsSetAgainstAFullScaleToneAndFillsTheSilence) {
  for (Fading fading : {Fading::None, Fading::Moderate}) {
    SCOPED_TRACE(fading_name(fading));
    ChannelOptions o;
    o.snrDb = -4.0;
    o.bandwidthHz = 3000.0;
    o.fading = fading;
    StreamingChannel channel(o);
    std::vector<float> silence(12000 * 20, 0.0f);
    channel.process(silence.data(), silence.size());
    EXPECT_NEAR(10.0 * std::log10(0.5 / band_power(silence, 500.0, 3500.0)), -4.0, 0.2);
  }
}

TEST(Channel, OptionsOutsideTheirRangeAreRefused) {
  const auto bad = [](auto change) {
    ChannelOptions o;
    change(o);
    return !check_channel_options(o).empty();
  };
  EXPECT_FALSE(bad([](ChannelOptions&) {}));
  EXPECT_TRUE(bad([](ChannelOptions& o) { o.bandwidthHz = 0.0; }));
  EXPECT_TRUE(bad([](ChannelOptions& o) { o.bandwidthHz = 7000.0; }));
  EXPECT_TRUE(bad([](ChannelOptions& o) { o.offsetHz = NAN; }));
  EXPECT_TRUE(bad([](ChannelOptions& o) { o.driftPpm = 2e5; }));
  EXPECT_TRUE(bad([](ChannelOptions& o) { o.snrDb = INFINITY; }));
  Fading f;
  EXPECT_TRUE(parse_fading("poor", f));
  EXPECT_EQ(f, Fading::Poor);
  EXPECT_FALSE(parse_fading("awful", f));
}

namespace fs = std::filesystem;

class ChannelTool : public ::testing::Test {
 protected:
  fs::path dir = fs::temp_directory_path() / ("jvk_channel_" + std::to_string(::getpid()));
  void SetUp() override { fs::create_directories(dir); }
  void TearDown() override { fs::remove_all(dir); }

  // Runs jvkmodem with `args`; returns the exit status, stderr in `err`.
  int run(const std::string& args, std::string& err) {
    const fs::path errFile = dir / "stderr.txt";
    std::string cmd(JVKMODEM_PATH);  // appended, as in tests/support/tool_run.h
    cmd.append(" ").append(args).append(" 2>").append(errFile.string());
    const int raw = std::system(cmd.c_str());
    err.clear();
    if (FILE* f = std::fopen(errFile.c_str(), "r")) {
      char buf[512];
      while (std::fgets(buf, sizeof buf, f)) err += buf;
      std::fclose(f);
    }
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  }
};

TEST_F(ChannelTool, WritesWhatTheChannelMakesOfTheFile) {
  const std::vector<float> in = encode_samples(" \ncq cq de g4abc", 1.0f);
  const fs::path inPath = dir / "in.wav", outPath = dir / "out.wav";
  ASSERT_EQ(write_wav_float(inPath.string(), in, 12000), "");
  std::string err;
  ASSERT_EQ(run("channel " + inPath.string() + " -o " + outPath.string() +
                    " --snr -6 --bandwidth 3000 --offset 15 --drift 20 --fading poor --seed 9",
                err),
            0)
      << err;
  SF_INFO info{};
  SNDFILE* f = sf_open(outPath.c_str(), SFM_READ, &info);
  ASSERT_NE(f, nullptr);
  std::vector<float> out(static_cast<std::size_t>(info.frames));
  sf_read_float(f, out.data(), info.frames);
  sf_close(f);
  EXPECT_EQ(info.samplerate, 12000);
  ChannelOptions o;
  o.snrDb = -6.0;
  o.bandwidthHz = 3000.0;
  o.offsetHz = 15.0;
  o.driftPpm = 20.0;
  o.fading = Fading::Poor;
  o.seed = 9;
  EXPECT_EQ(out, apply_channel(in, o));
}

TEST_F(ChannelTool, RefusesBadInputWithOneLineAndWritesNothing) {
  const fs::path good = dir / "in.wav", silent = dir / "silent.wav", text = dir / "text.wav";
  ASSERT_EQ(write_wav_float(good.string(), tone(1000.0, 1.0), 12000), "");
  ASSERT_EQ(write_wav_float(silent.string(), std::vector<float>(12000, 0.0f), 12000), "");
  {
    std::FILE* f = std::fopen(text.c_str(), "w");
    std::fputs("not audio", f);
    std::fclose(f);
  }
  const fs::path out = dir / "out.wav";
  const std::string cases[] = {
      (dir / "missing.wav").string() + " --snr 0",
      text.string() + " --snr 0",
      silent.string() + " --snr 0",
      good.string() + " --fading awful",
      good.string() + " --bandwidth 0",
      good.string() + " --snr x",
      good.string() + " --offset 7000",
  };
  for (const std::string& args : cases) {
    SCOPED_TRACE(args);
    std::string err;
    EXPECT_EQ(run("channel " + args + " -o " + out.string(), err), 2);
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_FALSE(fs::exists(out));
  }
}

}  // namespace
}  // namespace quorvel
