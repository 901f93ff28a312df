/*
 * Checks call_check against a fixed CRC-8 result and its lookup table, and that call_check_text
 * gives two lowercase hexadecimal digits and treats a view with an embedded NUL like the text
 * before the NUL.
 */
#include <gtest/gtest.h>

#include "callmode/crc8.h"

namespace quorvel {
namespace {

TEST(Crc8, KnownValues) {
  EXPECT_EQ(call_check("123456789"), 0xF4);  // the SMBus check value
  EXPECT_EQ(call_check(""), 0x00);
  const auto t = build_crc8_table();
  EXPECT_EQ(t[0], 0x00);
  EXPECT_EQ(t[1], 0x07);
  EXPECT_EQ(t[0x80], 0x89);
  EXPECT_EQ(call_check_text("123456789"), "f4");
  EXPECT_EQ(call_check_text("a").size(), 2u);
  EXPECT_EQ(call_check_text(std::string_view("ab\0cd", 5)), call_check_text("ab"));
}

}  // namespace
}  // namespace quorvel
