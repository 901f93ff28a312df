// jvkmodem: the command-line front end of the QUORVEL station core.
#include <algorithm>
#include <csignal>
#include <exception>
#include <iostream>
#include <string>

#include "tools/commands.h"

int main(int argc, char** argv) {
  // A reader that goes away makes a failed write, not a kill that would skip
  // the cleanup (working folders, the radio released).
  std::signal(SIGPIPE, SIG_IGN);
  CLI::App app{"jvkmodem: the JVK sound-card modem without a window"};
  app.require_subcommand(1);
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
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForAllHelp& e) {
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
