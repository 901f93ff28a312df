#include "modem/mode_parameters.h"

namespace quorvel {

namespace {
struct SpeedRow {
  int command;
  float factor;
  const char* label;
};
constexpr SpeedRow kSpeeds[] = {
    {kCmdSpeed6, 1.0f, "6 baud"},
    {kCmdSpeed45, 1.5f, "4.5 baud"},
    {kCmdSpeed3, 2.0f, "3 baud"},
    {kCmdSpeed2, 3.0f, "2 baud"},
};
constexpr int kSpeedRows = 4;

int row_of_factor(float factor) {
  for (int i = 0; i < kSpeedRows; ++i)
    if (kSpeeds[i].factor == factor) return i;
  return -1;
}
}  // namespace

double tone_frequency(const ModeParameters& mode, int k) {
  return static_cast<double>(k) * mode.toneStep * kBinWidthHz + kBaseFrequencyHz;
}

float speed_factor_for_command(int command) {
  for (const auto& row : kSpeeds)
    if (row.command == command) return row.factor;
  return 0.0f;
}

int speed_command_for_factor(float factor) {
  const int i = row_of_factor(factor);
  return i < 0 ? 0 : kSpeeds[i].command;
}

const char* speed_label(int command) {
  for (const auto& row : kSpeeds)
    if (row.command == command) return row.label;
  return "";
}

int speed_command_faster(float factor) {
  int i = row_of_factor(factor);
  if (i < 0) i = 0;
  return kSpeeds[i > 0 ? i - 1 : 0].command;
}

int speed_command_slower(float factor) {
  int i = row_of_factor(factor);
  if (i < 0) i = 0;
  return kSpeeds[i < kSpeedRows - 1 ? i + 1 : kSpeedRows - 1].command;
}

}  // namespace quorvel
