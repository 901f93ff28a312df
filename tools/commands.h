// The subcommands of jvkmodem. Each adds itself to the command line; its
// callback sets the exit status (0 success, 2 on any error, after a one-line
// message on standard error).
#pragma once

#include <CLI/CLI.hpp>

namespace quorvel {

void add_audio_commands(CLI::App& app, int& status);  // devices, transmit, receive
void add_channel_command(CLI::App& app, int& status);
void add_decode_command(CLI::App& app, int& status);
void add_encode_command(CLI::App& app, int& status);
void add_sim_command(CLI::App& app, int& status);
void add_rigs_command(CLI::App& app, int& status);

}  // namespace quorvel
