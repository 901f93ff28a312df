// The subcommands of jvkmodem. Each adds itself to the command line; its
// callback sets the exit status (0 success, 2 on any error, after a one-line
// message on standard error).
#pragma once

#include <CLI/CLI.hpp>
#include <charconv>
#include <cstdint>
#include <string>

namespace quorvel {

// Integers on the command line are plain decimal numbers that fit their
// option: CLI11 alone reads "010" as octal 8, and "-1" or a number beyond 64
// bits as the largest unsigned value.
inline CLI::Validator decimal_integer(bool allowNegative) {
  return CLI::Validator(
      [allowNegative](std::string& s) -> std::string {
        std::size_t i = allowNegative && !s.empty() && s[0] == '-' ? 1 : 0;
        if (i == s.size()) return "not a decimal integer: " + s;
        for (std::size_t k = i; k < s.size(); ++k)
          if (s[k] < '0' || s[k] > '9') return "not a decimal integer: " + s;
        std::uint64_t value = 0;
        const auto [end, ec] = std::from_chars(s.data() + i, s.data() + s.size(), value);
        if (ec != std::errc() || end != s.data() + s.size()) return "too large: " + s;
        // Keep the value decimal whatever base the conversion later guesses.
        const std::size_t zeros = s.find_first_not_of('0', i);
        s.erase(i, (zeros == std::string::npos ? s.size() - 1 : zeros) - i);
        return {};
      },
      allowNegative ? "INTEGER" : "UNSIGNED");
}

void add_audio_commands(CLI::App& app, int& status);  // devices, transmit, receive
void add_channel_command(CLI::App& app, int& status);
void add_decode_command(CLI::App& app, int& status);
void add_encode_command(CLI::App& app, int& status);
void add_sim_command(CLI::App& app, int& status);
void add_soak_command(CLI::App& app, int& status);
void add_rigs_command(CLI::App& app, int& status);

}  // namespace quorvel
