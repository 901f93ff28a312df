/*
 * Registers the encode subcommand, which takes text from its argument or from all of standard
 * input, converts it from UTF-8 to cp1252, and frames it as an Active CallMode sentence when
 * --header is given. The encoder then writes it at the chosen speed as a 12000 Hz mono float WAV
 * file.
 */
#include <cstdio>
#include <iostream>
#include <iterator>
#include <memory>
#include <string>

#include "tools/commands.h"
#include "tools/encode.h"
#include "modem/text_codec.h"
#include "tools/wav_io.h"

namespace quorvel {

namespace {
struct EncodeOptions {
  std::string speed = "6";
  std::string header;
  std::string output;
  std::string text = "-";
};
}  // namespace

void add_encode_command(CLI::App& app, int& status) {
  auto opt = std::make_shared<EncodeOptions>();
  CLI::App* cmd = app.add_subcommand("encode", "Text to JVK audio: a 12000 Hz mono float WAV file");
  add_example(cmd, "jvkmodem encode --speed 4.5 -o cq.wav \"cq cq de g4xyz\"");
  add_speed_option(cmd, opt->speed, Speed::names() + " (baud)");
  cmd->add_option("--header", opt->header, "frame the text as an Active CallMode sentence from CALLSIGN");
  cmd->add_option("-o,--output", opt->output, "output WAV file, - for standard output")->required();
  cmd->add_option("text", opt->text, "UTF-8 text; absent or - reads standard input");
  cmd->callback([opt, &status] {
    const float factor = named_speed(opt->speed).factor();
    std::string utf8 = opt->text;
    // "-" is also the default when no text argument is given, so the whole of standard input is
    // read up to its end.
    if (utf8 == "-") utf8.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
    std::string text = utf8_to_cp1252(utf8);
    // The callsign goes through the same UTF-8 to cp1252 conversion, and the framing wraps the
    // already converted text.
    if (!opt->header.empty()) text = frame_active_sentence(utf8_to_cp1252(opt->header), text);
    // Made and written piece by piece: a long text needs no more memory
    // than a short one.
    const std::string err = write_wav_float(
        opt->output, [&](const SampleSink& put) { encode_stream(text, factor, put); }, 12000);
    if (!err.empty()) {
      std::cerr << "jvkmodem encode: " << err << '\n';
      status = 2;
    }
  });
}

}  // namespace quorvel
