#include <gtest/gtest.h>

#include <set>

#include "modem/mode_parameters.h"
#include "modem/varicode.h"

namespace quorvel {
namespace {

TEST(Varicode, GridCounts) {
  int one = 0, two = 0, encodable = 0;
  for (int c = 0; c < 256; ++c) {
    const auto e = VaricodeTable[static_cast<std::size_t>(c)];
    const bool listed = c == 32 || e.first != 0 || e.second != 0;
    if (!listed) continue;
    ++encodable;
    if (e.second == 0)
      ++one;
    else
      ++two;
  }
  EXPECT_EQ(one, 29);
  EXPECT_EQ(two, 75);  // 74 codes plus o-slash sharing the degree sign's code
  EXPECT_EQ(encodable, 104);

  int codes = 0, empty = 0;
  for (int f = 0; f < kDecodeRows; ++f)
    for (int s = 29; s <= 31; ++s) {
      const int v = VaricodeDecodeTable[static_cast<std::size_t>(32 * f + s)];
      if (v > 0)
        ++codes;
      else
        ++empty;
    }
  EXPECT_EQ(codes, 74);
  EXPECT_EQ(empty, 13);
}

TEST(Varicode, EncodeAndDecodeAgreeForEveryListedCharacter) {
  for (int c = 0; c < 256; ++c) {
    const auto e = VaricodeTable[static_cast<std::size_t>(c)];
    if (c != 32 && e.first == 0 && e.second == 0) continue;
    const int decoded = e.second == 0 ? VaricodeDecodeTable[e.first] : VaricodeDecodeTable[32u * e.first + e.second];
    EXPECT_EQ(decoded, c == 248 ? 176 : c) << "character " << c;
    EXPECT_LE(e.first, 28);
    EXPECT_TRUE(e.second == 0 || (e.second >= 29 && e.second <= 31));
  }
}

TEST(Varicode, Cells) {
  struct Row {
    int row, column, value;
  };
  const Row rows[] = {
      {0, 0, 32},    {0, 1, 'a'},   {0, 26, 'z'}, {0, 27, '.'},  {0, 28, 10},  {0, 29, '@'},
      {1, 29, 'A'},  {10, 30, '0'}, {27, 31, 8},  {28, 29, '?'}, {28, 30, 0},  {28, 31, 127},
      {14, 31, 163}, {15, 31, -1},  {26, 31, -1}, {5, 0, -1},    {28, 28, -1}, {12, 31, 176},
  };
  for (const auto& r : rows)
    EXPECT_EQ(VaricodeDecodeTable[static_cast<std::size_t>(32 * r.row + r.column)], r.value)
        << "row " << r.row << " column " << r.column;
}

TEST(Varicode, UnlistedBytesGoOutAsSpace) {
  for (int c : {13, 9, 0, 1, 128, 200, 255, 247 - 1}) {
    EXPECT_EQ(VaricodeTable[static_cast<std::size_t>(c)].first, 0) << c;
    EXPECT_EQ(VaricodeTable[static_cast<std::size_t>(c)].second, 0) << c;
  }
  EXPECT_EQ(VaricodeTable[248].first, 12);
  EXPECT_EQ(VaricodeTable[248].second, 31);
  EXPECT_EQ(VaricodeTable[8].first, 27);
  EXPECT_EQ(VaricodeTable[8].second, 31);
}

TEST(ModeParameters, TonePlanAndSpeeds) {
  ModeParameters m;
  EXPECT_DOUBLE_EQ(tone_frequency(m, 0), 1000.0);
  EXPECT_DOUBLE_EQ(tone_frequency(m, 1), 1008.7890625);
  EXPECT_DOUBLE_EQ(tone_frequency(m, 32), 1281.25);
  EXPECT_EQ(next_tone(32, 0), 0);
  EXPECT_EQ(next_tone(0, 31), 32);
  for (int t = 0; t < 33; ++t)
    for (int s = 0; s < 32; ++s) {
      EXPECT_NE(next_tone(t, s), t);
      EXPECT_EQ(symbol_from_tones(t, next_tone(t, s)), s);
    }
  struct Row {
    int command;
    float factor;
    const char* label;
  };
  for (const Row& r :
       {Row{445, 1.0f, "6 baud"}, Row{446, 1.5f, "4.5 baud"}, Row{447, 2.0f, "3 baud"}, Row{448, 3.0f, "2 baud"}}) {
    EXPECT_EQ(speed_factor_for_command(r.command), r.factor);
    EXPECT_EQ(speed_command_for_factor(r.factor), r.command);
    EXPECT_STREQ(speed_label(r.command), r.label);
  }
  EXPECT_EQ(speed_factor_for_command(444), 0.0f);
  EXPECT_EQ(speed_command_faster(1.0f), 445);
  EXPECT_EQ(speed_command_faster(2.0f), 446);
  EXPECT_EQ(speed_command_slower(1.5f), 447);
  EXPECT_EQ(speed_command_slower(3.0f), 448);
}

}  // namespace
}  // namespace quorvel
