#include "modem/varicode.h"

namespace quorvel {

namespace {

// The alphabet grid: for each first symbol 0..28 the character sent alone,
// then the characters of the pairs with 29, 30 and 31 (-1: empty slot; the
// pair (28, 30) holds 0).
constexpr std::int32_t kGrid[kDecodeRows][4] = {
    {32, 64, 126, 61},   // space @ ~ =
    {97, 65, 49, 91},    // a A 1 [
    {98, 66, 50, 92},    // b B 2 backslash
    {99, 67, 51, 93},    // c C 3 ]
    {100, 68, 52, 94},   // d D 4 ^
    {101, 69, 53, 95},   // e E 5 _
    {102, 70, 54, 123},  // f F 6 {
    {103, 71, 55, 124},  // g G 7 |
    {104, 72, 56, 125},  // h H 8 }
    {105, 73, 57, 96},   // i I 9 `
    {106, 74, 48, 177},  // j J 0 plus-minus
    {107, 75, 33, 247},  // k K ! division
    {108, 76, 34, 176},  // l L " degree
    {109, 77, 35, 215},  // m M # multiplication
    {110, 78, 36, 163},  // n N $ pound
    {111, 79, 37, -1},   // o O %
    {112, 80, 38, -1},   // p P &
    {113, 81, 39, -1},   // q Q '
    {114, 82, 40, -1},   // r R (
    {115, 83, 41, -1},   // s S )
    {116, 84, 42, -1},   // t T *
    {117, 85, 43, -1},   // u U +
    {118, 86, 45, -1},   // v V -
    {119, 87, 47, -1},   // w W /
    {120, 88, 58, -1},   // x X :
    {121, 89, 59, -1},   // y Y ;
    {122, 90, 60, -1},   // z Z <
    {46, 44, 62, 8},     // . , > backspace
    {10, 63, 0, 127},    // line feed ? (entry 0) delete
};

constexpr std::array<VaricodeEntry, 256> make_encode_table() {
  std::array<VaricodeEntry, 256> t{};  // every unlisted byte goes out as a space (0, 0)
  for (int f = 0; f < kDecodeRows; ++f) {
    const std::int32_t alone = kGrid[f][0];
    t[static_cast<unsigned>(alone)] = {static_cast<std::uint8_t>(f), 0};
    for (int k = 1; k < 4; ++k) {
      const std::int32_t c = kGrid[f][k];
      if (c > 0) t[static_cast<unsigned>(c)] = {static_cast<std::uint8_t>(f), static_cast<std::uint8_t>(28 + k)};
    }
  }
  // o-slash shares the code of the degree sign.
  t[248] = {12, 31};
  return t;
}

constexpr std::array<std::int32_t, kDecodeRows * kDecodeColumns> make_decode_table() {
  std::array<std::int32_t, kDecodeRows * kDecodeColumns> t{};
  for (auto& v : t) v = -1;
  for (int f = 0; f < kDecodeRows; ++f) {
    t[f] = kGrid[f][0];  // row 0 holds the one-symbol characters
    for (int k = 1; k < 4; ++k) t[kDecodeColumns * f + 28 + k] = kGrid[f][k];
  }
  return t;
}

}  // namespace

const std::array<VaricodeEntry, 256> VaricodeTable = make_encode_table();
const std::array<std::int32_t, kDecodeRows* kDecodeColumns> VaricodeDecodeTable = make_decode_table();

}  // namespace quorvel
