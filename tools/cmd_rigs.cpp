// jvkmodem rigs: the radio models Hamlib knows, for --rig hamlib:MODEL and
// the Hamlib entry of the "PTT/CAT settings" dialog.
#include <iostream>
#include <memory>
#include <string>

#include "tools/commands.h"
#include "rig/hamlib_rig.h"

namespace quorvel {

namespace {

// Lowercases ASCII A to Z only; every other byte, including non-ASCII letters, is left as it is,
// so those still match only in their exact case.
std::string lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

}  // namespace

void add_rigs_command(CLI::App& app, int& status) {
  auto filter = std::make_shared<std::string>();
  CLI::App* rigs =
      app.add_subcommand("rigs", "List the radio models Hamlib knows: number, maker and model, separated by tabs");
  add_example(rigs, "jvkmodem rigs icom");
  rigs->add_option("text", *filter, "only the models whose maker or model contains TEXT (any case)");
  rigs->callback([filter, &status] {
    const std::string want = lower(*filter);
    int shown = 0;
    for (const RigModel& m : hamlib_models()) {
      // An empty filter shows every model. Maker and model are joined with a space before the
      // search, so "icom ic" can match across the two.
      if (!want.empty() && lower(m.maker + " " + m.model).find(want) == std::string::npos) continue;
      std::cout << m.number << '\t' << m.maker << '\t' << m.model << '\n';
      ++shown;
    }
    // Status 2 when nothing was printed, which with an empty filter also covers an empty model
    // list.
    if (shown == 0) {
      std::cerr << "jvkmodem rigs: no model matches \"" << *filter << "\"\n";
      status = 2;
    }
  });
}

}  // namespace quorvel
