// The subcommands of jvkmodem. Each adds itself to the command line; its
// callback sets the exit status (0 success, 2 on any error, after a one-line
// message on standard error).
#pragma once

#include <CLI/CLI.hpp>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

#include "modem/speed.h"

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

// Numbers with a fraction (every option of type double) are finite: "nan",
// "inf" or "1e400" are refused like any other bad value, before a range
// check that NaN would slip through.
inline CLI::Validator finite_number() {
  return CLI::Validator(
      [](std::string& s) -> std::string {
        char* end = nullptr;
        const double value = std::strtod(s.c_str(), &end);
        // What is no number at all is left to the conversion's own message.
        if (end != s.c_str() && !std::isfinite(value)) return "not a finite number: " + s;
        return {};
      },
      "");
}

// Puts finite_number() first on every floating-point option of `app` and of
// all its commands: one place for every number parsed.
inline void refuse_non_finite_numbers(CLI::App& app) {
  for (CLI::Option* option : app.get_options([](CLI::Option*) { return true; }))
    if (option->get_type_name().rfind("FLOAT", 0) == 0) option->transform(finite_number());
  for (CLI::App* command : app.get_subcommands([](CLI::App*) { return true; })) refuse_non_finite_numbers(*command);
}

// The end of every command: what standard output still buffers is written,
// and a write that failed on the way (a full disk, a closed pipe) turns the
// status into 2 with one line on standard error. A command that ended with
// status 2 has given its line already.
inline int finish_standard_output(int status) {
  std::cout.flush();
  errno = 0;
  const bool flushed = std::fflush(stdout) == 0;
  const int error = errno;
  if (status == 2 || (flushed && !std::ferror(stdout) && std::cout.good())) return status;
  std::cerr << "jvkmodem: cannot write the standard output";
  if (!flushed && error != 0) std::cerr << ": " << std::strerror(error);
  std::cerr << '\n';
  return 2;
}

// --speed: one of the mode's speeds by its name ("4.5"); refuses any other.
inline CLI::Option* add_speed_option(CLI::App* command, std::string& speed, const std::string& help) {
  std::string choices;
  for (Speed s : Speed::all()) choices += (choices.empty() ? "{" : ",") + std::string(s.name());
  return command->add_option("--speed", speed, help)
      ->default_val(std::string(Speed{}.name()))
      ->check(CLI::Validator(
          [](std::string& s) -> std::string {
            if (Speed::from_name(s)) return {};
            return "unknown speed \"" + s + "\" (use " + Speed::names() + ")";
          },
          choices + "}"));
}

// The speed an option checked by add_speed_option() names.
inline Speed named_speed(const std::string& name) { return Speed::from_name(name).value_or(Speed{}); }

// The example line at the end of a command's --help.
inline void add_example(CLI::App* command, const std::string& example) { command->footer("Example:\n  " + example); }

void add_audio_commands(CLI::App& app, int& status);  // devices, transmit, receive
void add_channel_command(CLI::App& app, int& status);
void add_decode_command(CLI::App& app, int& status);
void add_encode_command(CLI::App& app, int& status);
void add_sim_command(CLI::App& app, int& status);
void add_soak_command(CLI::App& app, int& status);
void add_rigs_command(CLI::App& app, int& status);
void add_log_command(CLI::App& app, int& status);

}  // namespace quorvel
