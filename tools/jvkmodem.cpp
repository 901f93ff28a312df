// jvkmodem: the command-line front end of the QUORVEL station core.
#include <algorithm>
#include <csignal>
#include <exception>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "quorvel_version.h"
#include "tools/commands.h"
#include "tools/decode.h"

namespace {

// For a command word that names no command: one line that names the
// closest command (the one whose name it starts, or one a few letters off),
// else all of them.
std::string unknown_command_line(const std::string& word, const std::vector<std::string>& names) {
  const auto starts = [&word](const std::string& name) { return name.rfind(word, 0) == 0; };
  const bool oneStarts = std::count_if(names.begin(), names.end(), starts) == 1;
  std::string best;
  std::size_t bestDistance = std::string::npos;
  for (const std::string& name : names) {
    const std::size_t d = oneStarts && starts(name) ? 0 : quorvel::edit_distance(word, name);
    if (d < bestDistance) {
      best = name;
      bestDistance = d;
    }
  }
  std::string line = "jvkmodem: unknown command \"" + word + "\"";
  // A third of the longer word may be wrong, at least one letter.
  const std::size_t allowed = std::max<std::size_t>(1, std::max(word.size(), best.size()) / 3);
  if (!best.empty() && bestDistance <= allowed) return line + "; did you mean \"" + best + "\"?";
  line += " (commands:";
  for (const std::string& name : names) line += " " + name;
  return line + "; jvkmodem --help tells more)";
}

}  // namespace

int main(int argc, char** argv) {
  // A reader that goes away makes a failed write, not a kill that would skip
  // the cleanup (working folders, the radio released).
  std::signal(SIGPIPE, SIG_IGN);
  CLI::App app{"jvkmodem: the JVK sound-card modem without a window", "jvkmodem"};
  app.require_subcommand(1);
  app.set_version_flag("--version", "jvkmodem " QUORVEL_VERSION);
  int status = 0;
  quorvel::add_audio_commands(app, status);
  quorvel::add_channel_command(app, status);
  quorvel::add_decode_command(app, status);
  quorvel::add_encode_command(app, status);
  quorvel::add_sim_command(app, status);
  quorvel::add_soak_command(app, status);
  quorvel::add_rigs_command(app, status);
  quorvel::add_log_command(app, status);
  quorvel::refuse_non_finite_numbers(app);
  // The command is the first word that is no option (jvkmodem's own options
  // take no values).
  for (int i = 1; i < argc; ++i) {
    const std::string word = argv[i];
    if (word.empty() || word[0] == '-') continue;
    std::vector<std::string> names;
    for (const CLI::App* command : app.get_subcommands([](CLI::App*) { return true; }))
      names.push_back(command->get_name());
    if (std::find(names.begin(), names.end(), word) == names.end()) {
      std::sort(names.begin(), names.end());
      std::cerr << unknown_command_line(word, names) << '\n';
      return 2;
    }
    break;
  }
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForAllHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForVersion& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    std::cerr << "jvkmodem: " << e.what() << '\n';
    return 2;
  } catch (const std::exception& e) {
    // Whatever a command did not foresee still ends with one line and
    // status 2, never with an abort.
    std::string what = e.what();
    std::replace(what.begin(), what.end(), '\n', ' ');
    std::cerr << "jvkmodem: " << what << '\n';
    return 2;
  }
  return quorvel::finish_standard_output(status);
}
