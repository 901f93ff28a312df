// The mode's four speeds. A speed is chosen by its command (the Speed menu,
// or a remote ">" and "<"); its factor stretches every symbol (4096 samples
// at 6 baud); its label ("4.5 baud") is the Speed menu's entry and the text
// of the reply to a remote speed change; its name, the label's number
// ("4.5"), is how the command line and scenarios give it.
//
// The labels are the command table's: the menu and the reply cannot drift
// apart.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quorvel {

class Speed {
 public:
  // 6 baud, the speed every start begins with.
  constexpr Speed() = default;

  // Every speed, fastest first.
  static std::span<const Speed> all();
  // The speed of a Speed command, of a factor, of a name ("4.5") or of a
  // number of baud (4.5); none for anything else.
  static std::optional<Speed> from_command(int command);
  static std::optional<Speed> from_factor(float factor);
  static std::optional<Speed> from_name(std::string_view name);
  static std::optional<Speed> from_baud(double baud);
  // "6, 4.5, 3 or 2": the names for help texts and messages.
  static std::string names();

  int command() const;
  float factor() const;
  const char* label() const;
  std::string_view name() const;
  double baud() const;
  // One step faster or slower (the remote ">" and "<"); the fastest and the
  // slowest speed stay where they are.
  Speed faster() const;
  Speed slower() const;

  friend bool operator==(Speed, Speed) = default;

 private:
  constexpr explicit Speed(int index) : index_(index) {}
  int index_ = 0;
};

}  // namespace quorvel
