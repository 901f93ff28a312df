/*
 * Speed is an index into kRows, fastest first. command and factor read the row, while label, name
 * and baud come from the command table entry for that command.
 */
#include "modem/speed.h"

#include <array>
#include <charconv>

#include "common/commands.h"

namespace quorvel {

namespace {

struct SpeedRow {
  int command;
  float factor;
};
constexpr std::array<SpeedRow, 4> kRows = {{
    {kCmdSpeed6, 1.0f},
    {kCmdSpeed45, 1.5f},
    {kCmdSpeed3, 2.0f},
    {kCmdSpeed2, 3.0f},
}};
// Index of the slowest speed; slower() stops there, and names() puts " or " before it.
constexpr int kLast = static_cast<int>(kRows.size()) - 1;

}  // namespace

std::span<const Speed> Speed::all() {
  static constexpr std::array<Speed, kRows.size()> kAll = {Speed(0), Speed(1), Speed(2), Speed(3)};
  return kAll;
}

std::optional<Speed> Speed::from_command(int command) {
  for (Speed s : all())
    if (s.command() == command) return s;
  return std::nullopt;
}

std::optional<Speed> Speed::from_factor(float factor) {
  // Exact float comparison works for factors taken from kRows itself.
  for (Speed s : all())
    if (s.factor() == factor) return s;
  return std::nullopt;
}

std::optional<Speed> Speed::from_name(std::string_view name) {
  for (Speed s : all())
    if (s.name() == name) return s;
  return std::nullopt;
}

std::optional<Speed> Speed::from_baud(double baud) {
  for (Speed s : all())
    if (s.baud() == baud) return s;
  return std::nullopt;
}

std::string Speed::names() {
  std::string out;
  for (Speed s : all()) {
    // With four rows the separators run ", ", ", ", " or ".
    if (s.index_ > 0) out += s.index_ == kLast ? " or " : ", ";
    out += s.name();
  }
  return out;
}

int Speed::command() const { return kRows[static_cast<std::size_t>(index_)].command; }

float Speed::factor() const { return kRows[static_cast<std::size_t>(index_)].factor; }

const char* Speed::label() const {
  const CommandEntry* entry = find_command(command());
  // A command missing from the table gives an empty label, hence an empty name and 0 baud.
  return entry ? entry->label : "";
}

std::string_view Speed::name() const {
  const std::string_view label = this->label();
  return label.substr(0, label.find(' '));
}

double Speed::baud() const {
  const std::string_view n = name();
  double value = 0.0;
  // A name that is not a number leaves value at 0.0.
  std::from_chars(n.data(), n.data() + n.size(), value);
  return value;
}

// Index 0 is the fastest, so faster() steps down and slower() steps up, both clamped.
Speed Speed::faster() const { return Speed(index_ > 0 ? index_ - 1 : 0); }

Speed Speed::slower() const { return Speed(index_ < kLast ? index_ + 1 : kLast); }

}  // namespace quorvel
