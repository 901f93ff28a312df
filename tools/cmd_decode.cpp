/*
 * Registers the decode subcommand, which turns the option strings into DecodeOptions and streams
 * the audio file, as 12000 Hz mono, through a StreamDecoder. Each character the decoder reports is
 * written to standard output at once, as plain UTF-8 text or as one JSON line. The CLI checks
 * limit every option to known values, so the string-to-enum mapping needs no error path. On a read
 * error, what was already written is flushed before the error line.
 */
#include <cstdio>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "tools/audio_file.h"
#include "tools/commands.h"
#include "tools/decode.h"
#include "modem/text_codec.h"

namespace quorvel {

namespace {
struct DecodeCommandOptions {
  int squelch = 425;
  int hitParade = 3;
  std::string agc = "slow";
  std::string averaging = "fast";
  std::string receiver = "standard";
  std::string speed = "6";
  bool all = false;
  bool json = false;
  std::string input;
};
}  // namespace

void add_decode_command(CLI::App& app, int& status) {
  auto opt = std::make_shared<DecodeCommandOptions>();
  CLI::App* cmd = app.add_subcommand("decode", "JVK audio to text: what the receive pane would show");
  add_example(cmd, "jvkmodem decode --receiver deep recording.flac");
  // The range check runs after the integer transform, so 0 and 100000 are both accepted and 100001
  // is refused.
  cmd->add_option("--squelch", opt->squelch, "squelch level, 0 to 100000 (signal meter row; larger opens wider)")
      ->default_val(425)
      ->transform(decimal_integer(true))
      ->check(CLI::Range(0, 100000));
  cmd->add_option("--hit-parade", opt->hitParade, "repeats a new tone needs: 3 or 6")
      ->default_val(3)
      ->transform(decimal_integer(true))
      ->check(CLI::IsMember({3, 6}));
  cmd->add_option("--agc", opt->agc, "gain control: slow, fast or off")
      ->default_val("slow")
      ->check(CLI::IsMember({"slow", "fast", "off"}));
  cmd->add_option("--averaging", opt->averaging, "symbol averaging: fast or slow")
      ->default_val("fast")
      ->check(CLI::IsMember({"fast", "slow"}));
  cmd->add_option("--receiver", opt->receiver, "standard, or deep for weak and fading signals")
      ->default_val("standard")
      ->check(CLI::IsMember({"standard", "deep"}));
  add_speed_option(cmd, opt->speed, "the speed of the signal, " + Speed::names() + " baud (the deep receiver needs it)");
  cmd->add_flag("--all", opt->all, "print every decoded character, also while the squelch is closed");
  cmd->add_flag("--json", opt->json, "one JSON object per line for every decoded character");
  cmd->add_option("input", opt->input, "audio file (WAV, FLAC, OGG ...), any rate and channel count")->required();
  cmd->callback([opt, &status] {
    DecodeOptions options;
    options.squelch = opt->squelch;
    options.hitParade = opt->hitParade;
    // Anything that is neither "off" nor "fast" becomes Slow; the IsMember check leaves only
    // "slow" to land there.
    options.agc = opt->agc == "off"    ? DecodeOptions::Agc::Off
                  : opt->agc == "fast" ? DecodeOptions::Agc::Fast
                                       : DecodeOptions::Agc::Slow;
    options.fastAveraging = opt->averaging == "fast";
    options.deep = opt->receiver == "deep";
    // named_speed resolves the speed name to its factor; the deep receiver relies on it matching
    // the signal.
    options.speedFactor = named_speed(opt->speed).factor();
    // The recording streams through the receiver and every character is
    // written as it is decided: memory stays flat whatever the length.
    std::string out;
    StreamDecoder decoder(options, [&](const DecodedChar& d) {
      out.clear();
      if (opt->json) {
        // Every decoded character, with its squelch state.
        const nlohmann::json line = {
            {"t", d.timeSeconds},
            {"char", cp1252_to_utf8(std::string(1, static_cast<char>(d.c)))},
            {"signal_level", d.signalLevel},
            {"snr_reading", d.snrReading},
            {"squelch_open", d.squelchOpen},
        };
        // dump gives the object on one line and the newline ends it, so every character is one
        // JSON line whatever its squelch state.
        out = line.dump();
        out += '\n';
      } else if (opt->all || d.squelchOpen) {
        out = cp1252_to_utf8(std::string(1, static_cast<char>(d.c)));
      }
      // Written with fwrite on stdout, so the flush before the error message below is what orders
      // the two streams.
      std::fwrite(out.data(), 1, out.size(), stdout);
    });
    const std::string err =
        stream_audio_mono_12k(opt->input, [&decoder](const float* s, std::size_t n) { decoder.feed(s, n); });
    if (!err.empty()) {
      std::fflush(stdout);
      std::cerr << "jvkmodem decode: " << err << '\n';
      status = 2;
      return;
    }
    // finish is reached only after the whole file was fed without error; a failed read returns
    // before it.
    decoder.finish();
    // Whether standard output took it all is checked once every command has
    // ended.
  });
}

}  // namespace quorvel
