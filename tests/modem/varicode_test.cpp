/*
 * Checks the modem's varicode tables, its tone plan and its list of speeds. VaricodeTable maps
 * each byte to a pair: a first part in 0..28, and a second part that is 0 for a one-part code or a
 * column 29..31 for a two-part code. VaricodeDecodeTable is indexed by the first part alone for
 * one-part codes and by 32 * first + second for two-part codes, and the tests require the two
 * tables to agree. The tone tests check that a symbol always moves to a different tone and can be
 * recovered from the tone pair, counting moves modulo 33. The speed tests check that a command,
 * factor, name or baud each lead to the same Speed.
 */
#include <gtest/gtest.h>

#include <set>

#include "modem/mode_parameters.h"
#include "modem/speed.h"
#include "modem/varicode.h"
#include "common/commands.h"

namespace quorvel {
namespace {

TEST(Varicode, GridCounts) {
  int one = 0, two = 0, encodable = 0;
  for (int c = 0; c < 256; ++c) {
    const auto e = VaricodeTable[static_cast<std::size_t>(c)];
    // Space encodes as {0, 0}, the same pair as an unlisted byte, so it is counted by its value.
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
  // Only columns 29..31 of each row hold two-part codes. 74 filled plus 13 empty cells make 87,
  // three per row, which fits 29 rows.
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
    // One-part codes occupy row 0, columns 0..28, so their index is the first part alone.
    const int decoded = e.second == 0 ? VaricodeDecodeTable[e.first] : VaricodeDecodeTable[32u * e.first + e.second];
    // Exactly one byte decodes to a different value, because it shares another byte's code.
    EXPECT_EQ(decoded, c == 248 ? 176 : c) << "character " << c;
    EXPECT_LE(e.first, 28);
    EXPECT_TRUE(e.second == 0 || (e.second >= 29 && e.second <= 31));
  }
}

TEST(Varicode, Cells) {
  struct Row {
    int row, column, value;
  };
  // A value of -1 marks a cell with no character, such as columns 0..28 of rows after row 0 and
  // unused cells among columns 29..31.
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
  // These bytes carry the pair {0, 0}, the same as space, so they are sent as a space.
  for (int c : {13, 9, 0, 1, 128, 200, 255, 247 - 1}) {
    EXPECT_EQ(VaricodeTable[static_cast<std::size_t>(c)].first, 0) << c;
    EXPECT_EQ(VaricodeTable[static_cast<std::size_t>(c)].second, 0) << c;
  }
  // Byte 248 uses row 12, column 31, which the Cells test shows decodes to 176.
  EXPECT_EQ(VaricodeTable[248].first, 12);
  EXPECT_EQ(VaricodeTable[248].second, 31);
  EXPECT_EQ(VaricodeTable[8].first, 27);
  EXPECT_EQ(VaricodeTable[8].second, 31);
}

TEST(ModeParameters, TonePlan) {
  ModeParameters m;
  // Tones are 8.7890625 Hz apart from 1000 Hz, so tone 32 is 1000 + 32 × 8.7890625 = 1281.25 Hz,
  // making 33 tones.
  EXPECT_DOUBLE_EQ(tone_frequency(m, 0), 1000.0);
  EXPECT_DOUBLE_EQ(tone_frequency(m, 1), 1008.7890625);
  EXPECT_DOUBLE_EQ(tone_frequency(m, 32), 1281.25);
  // next_tone moves s + 1 steps modulo 33: from 32 with symbol 0 it wraps to 0, and from 0 with
  // symbol 31 it reaches 32. The new tone therefore never equals the old one.
  EXPECT_EQ(next_tone(32, 0), 0);
  EXPECT_EQ(next_tone(0, 31), 32);
  for (int t = 0; t < 33; ++t)
    for (int s = 0; s < 32; ++s) {
      EXPECT_NE(next_tone(t, s), t);
      EXPECT_EQ(symbol_from_tones(t, next_tone(t, s)), s);
    }
  // The deep receiver's tone positions reach beyond one plan (-28..28): a
  // move counts modulo 33, and a move of none or of 33 steps is no symbol.
  struct Move {
    int p, q, symbol;
  };
  // For example, from 10 to 39 is 29 steps, less one, giving symbol 28; from 40 to 8 is -32, which
  // is 1 modulo 33, giving 0.
  const Move moves[] = {{0, 1, 0}, {1, 0, 31}, {10, 39, 28}, {5, 5, -1}, {0, 33, -1}, {40, 8, 0}, {3, 2, 31}};
  for (const Move& m : moves) EXPECT_EQ(symbol_from_tones(m.p, m.q), m.symbol) << m.p << " -> " << m.q;
}

// Each speed by its command, factor, name and number of baud, and back; the
// label is the Speed menu's entry and the reply to a remote speed change.
TEST(Speed, EveryWayOfNamingASpeedLeadsToTheSameOne) {
  struct Row {
    int command;
    float factor;
    const char* label;
    const char* name;
    double baud;
  };
  // Each baud is 6 divided by the factor: 6 / 1.5 = 4.5, 6 / 2 = 3 and 6 / 3 = 2.
  const Row rows[] = {{kCmdSpeed6, 1.0f, "6 baud", "6", 6.0},
                      {kCmdSpeed45, 1.5f, "4.5 baud", "4.5", 4.5},
                      {kCmdSpeed3, 2.0f, "3 baud", "3", 3.0},
                      {kCmdSpeed2, 3.0f, "2 baud", "2", 2.0}};
  ASSERT_EQ(Speed::all().size(), std::size(rows));
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    const Row& r = rows[i];
    const Speed s = Speed::all()[i];  // fastest first
    EXPECT_EQ(s.command(), r.command);
    EXPECT_EQ(s.factor(), r.factor);
    EXPECT_STREQ(s.label(), r.label);
    EXPECT_EQ(s.name(), r.name);
    EXPECT_EQ(s.baud(), r.baud);
    EXPECT_EQ(Speed::from_command(r.command), s);
    EXPECT_EQ(Speed::from_factor(r.factor), s);
    EXPECT_EQ(Speed::from_name(r.name), s);
    EXPECT_EQ(Speed::from_baud(r.baud), s);
  }
  // A default-constructed Speed is the fastest one.
  EXPECT_EQ(Speed{}, Speed::all()[0]);
  EXPECT_EQ(Speed::names(), "6, 4.5, 3 or 2");
  // Commands outside kCmdSpeed6..kCmdSpeed2 give no Speed. Names must match exactly, so "4.50", "6
  // baud" and " 6" are refused.
  for (const int command : {0, kCmdSpeed6 - 1, kCmdSpeed2 + 1}) EXPECT_FALSE(Speed::from_command(command)) << command;
  EXPECT_FALSE(Speed::from_factor(1.25f));
  for (const char* name : {"", "5", "4.50", "6 baud", " 6"}) EXPECT_FALSE(Speed::from_name(name)) << name;
  EXPECT_FALSE(Speed::from_baud(5.0));
}

TEST(Speed, StepsStopAtTheFastestAndTheSlowest) {
  // Dereferencing is valid here because every command passed is one of the four known.
  const auto speed = [](int command) { return *Speed::from_command(command); };
  // faster() and slower() return the same speed at the two ends instead of wrapping around.
  EXPECT_EQ(speed(kCmdSpeed6).faster(), speed(kCmdSpeed6));
  EXPECT_EQ(speed(kCmdSpeed3).faster(), speed(kCmdSpeed45));
  EXPECT_EQ(speed(kCmdSpeed45).slower(), speed(kCmdSpeed3));
  EXPECT_EQ(speed(kCmdSpeed2).slower(), speed(kCmdSpeed2));
}

}  // namespace
}  // namespace quorvel
