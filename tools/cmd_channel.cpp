/*
 * Registers the channel subcommand, which reads an audio file as 12000 Hz mono, puts it through
 * apply_channel with the noise, offset, drift and fading chosen on the command line, and writes
 * the result as a float WAV. The options are checked first (the fading name, then
 * check_channel_options), and only then is the input read. A silent input is refused only when
 * noise was asked for. Every failure prints one line and sets status 2.
 */
#include <cstdint>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "tools/audio_file.h"
#include "tools/channel.h"
#include "tools/commands.h"
#include "tools/wav_io.h"

namespace quorvel {

namespace {
struct ChannelCommandOptions {
  std::string input;
  std::string output;
  // The 0.0 here is never taken as a level on its own: it reaches the channel only when --snr
  // appears on the command line.
  double snr = 0.0;
  double bandwidth = 2500.0;
  double offset = 0.0;
  double drift = 0.0;
  std::string fading = "none";
  std::uint64_t seed = 1;
};
}  // namespace

void add_channel_command(CLI::App& app, int& status) {
  auto opt = std::make_shared<ChannelCommandOptions>();
  CLI::App* cmd = app.add_subcommand(
      "channel", "Puts audio through a simulated HF path: noise, frequency offset, clock drift, fading");
  add_example(cmd, "jvkmodem channel cq.wav -o cq-poor.wav --snr -5 --fading poor --offset 12");
  cmd->add_option("input", opt->input, "audio file (WAV, FLAC, OGG ...), any rate and channel count")->required();
  cmd->add_option("-o,--output", opt->output, "output WAV file (12000 Hz mono float), - for standard output")
      ->required();
  CLI::Option* snr =
      cmd->add_option("--snr", opt->snr, "signal-to-noise ratio in dB in the noise bandwidth (absent: no noise)");
  cmd->add_option("--bandwidth", opt->bandwidth, "noise bandwidth in Hz the SNR refers to")->default_val(2500.0);
  cmd->add_option("--offset", opt->offset, "frequency offset in Hz")->default_val(0.0);
  cmd->add_option("--drift", opt->drift, "sender's sample clock error in ppm (positive: fast)")->default_val(0.0);
  cmd->add_option("--fading", opt->fading, "Watterson fading: none, good, moderate or poor")->default_val("none");
  cmd->add_option("--seed", opt->seed, "seed of the noise and fading")
      ->default_val(1)
      ->transform(decimal_integer(false));
  // The callback keeps the --snr option handle so it can tell an absent --snr from one given as 0.
  cmd->callback([opt, snr, &status] {
    const auto fail = [&status](const std::string& message) {
      std::cerr << "jvkmodem channel: " << message << '\n';
      status = 2;
    };
    ChannelOptions options;
    // snrDb is filled only when --snr was given, so "--snr 0" adds noise at 0 dB while leaving the
    // option out adds no noise at all.
    if (snr->count() > 0) options.snrDb = opt->snr;
    options.bandwidthHz = opt->bandwidth;
    options.offsetHz = opt->offset;
    options.driftPpm = opt->drift;
    options.seed = opt->seed;
    // parse_fading fills options.fading only for the four names; any other text stops the command
    // before the file is opened.
    if (!parse_fading(opt->fading, options.fading))
      return fail("unknown fading \"" + opt->fading + "\" (use none, good, moderate or poor)");
    if (const std::string err = check_channel_options(options); !err.empty()) return fail(err);

    std::vector<float> samples;
    if (const std::string err = read_audio_mono_12k(opt->input, samples); !err.empty()) return fail(err);
    // The noise level is set against the signal's power, so a power of exactly zero leaves nothing
    // to scale by; without --snr a silent file passes through.
    if (options.snrDb && channel_signal_power(samples) == 0.0)
      return fail(opt->input + " is silent: no signal to set the noise against");
    // The samples are written at the same 12000 Hz rate they were read at.
    if (const std::string err = write_wav_float(opt->output, apply_channel(samples, options), 12000); !err.empty())
      return fail(err);
  });
}

}  // namespace quorvel
