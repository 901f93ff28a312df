// The scenario reader holds the values it accepts to what the band can run:
// numbers the channel takes, real dates, callsigns counted in characters,
// every 64-bit seed, one value per key, no NUL in a text.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>

#include "common/commands.h"
#include "tools/scenario.h"

namespace quorvel {
namespace {

using ::testing::StartsWith;

struct ValidationCase {
  const char* name;
  std::string json;
  const char* refusedField;                      // nullptr: accepted
  std::function<void(const Scenario&)> check{};  // for accepted scenarios
};

// One station around a channel, a start time or a station of the case's own.
std::string with_channel(const std::string& channel) {
  return R"({"channel": )" + channel + R"(, "stations": [{"name": "A", "callsign": "g4abc"}]})";
}
std::string with_start(const std::string& start) {
  return R"({"start_time": ")" + start + R"(", "stations": [{"name": "A", "callsign": "g4abc"}]})";
}
std::string with_station(const std::string& station) { return R"({"stations": [)" + station + "]}"; }

std::string repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

void PrintTo(const ValidationCase& c, std::ostream* os) { *os << c.name; }

class ScenarioValidation : public ::testing::TestWithParam<ValidationCase> {};

TEST_P(ScenarioValidation, RefusesWhatTheBandCannotRunAndKeepsTheRest) {
  const ValidationCase& c = GetParam();
  Scenario sc;
  std::string error;
  const bool ok = parse_scenario(c.json, sc, error);
  if (c.refusedField) {
    EXPECT_FALSE(ok);
    EXPECT_THAT(error, StartsWith(std::string(c.refusedField) + ": ")) << error;
    EXPECT_EQ(error.find_first_of("\n\r"), std::string::npos) << "one line: " << error;
  } else {
    ASSERT_TRUE(ok) << error;
    if (c.check) c.check(sc);
  }
}

const ValidationCase kCases[] = {
    // Numbers the channel cannot turn into audio.
    {"snr_huge", with_channel(R"({"snr_db": 1e308})"), "channel.snr_db"},
    {"snr_huge_negative", with_channel(R"({"snr_db": -1e308})"), "channel.snr_db"},
    {"offset_huge", with_channel(R"({"offset_hz": 1e308})"), "channel.offset_hz"},
    {"offset_huge_negative", with_channel(R"({"offset_hz": -1e308})"), "channel.offset_hz"},
    {"snr_and_offset_at_the_edges", with_channel(R"({"snr_db": -60, "offset_hz": -3000})"), nullptr,
     [](const Scenario& s) {
       EXPECT_EQ(s.channel.snrDb, -60.0);
       EXPECT_EQ(s.channel.offsetHz, -3000.0);
     }},
    {"snr_just_below", with_channel(R"({"snr_db": -60.5})"), "channel.snr_db"},
    {"snr_just_above", with_channel(R"({"snr_db": 100.5})"), "channel.snr_db"},
    {"offset_just_beyond", with_channel(R"({"offset_hz": 3000.5})"), "channel.offset_hz"},
    // Seeds: every 64-bit value, nothing below 0.
    {"largest_seed", with_channel(R"({"seed": 18446744073709551615})"), nullptr,
     [](const Scenario& s) { EXPECT_EQ(s.channel.seed, ULLONG_MAX); }},
    {"seed_above_signed", with_channel(R"({"seed": 9223372036854775808})"), nullptr,
     [](const Scenario& s) { EXPECT_EQ(s.channel.seed, 9223372036854775808ULL); }},
    {"negative_seed", with_channel(R"({"seed": -1})"), "channel.seed"},
    // Dates that exist.
    {"thirtieth_of_february", with_start("2026-02-30T10:00:00"), "start_time"},
    {"twenty_ninth_of_february_2026", with_start("2026-02-29T10:00:00"), "start_time"},
    {"thirty_first_of_april", with_start("2026-04-31T10:00:00"), "start_time"},
    {"leap_day", with_start("2028-02-29T23:59:59"), nullptr,
     [](const Scenario& s) {
       EXPECT_EQ(s.month, 2);
       EXPECT_EQ(s.day, 29);
     }},
    {"leap_day_of_a_century", with_start("1900-02-29T10:00:00"), "start_time"},
    {"leap_day_of_2000", with_start("2000-02-29T10:00:00"), nullptr},
    // Callsigns: 79 characters of Windows-1252, however many UTF-8 bytes.
    {"callsign_79_accented", with_station(R"({"name": "A", "callsign": ")" + repeat("é", 79) + R"("})"), nullptr,
     [](const Scenario& s) { EXPECT_EQ(s.stations[0].callsign, repeat("é", 79)); }},
    {"callsign_80_accented", with_station(R"({"name": "A", "callsign": ")" + repeat("é", 80) + R"("})"),
     "stations[0].callsign"},
    {"callsign_80_ascii", with_station(R"({"name": "A", "callsign": ")" + repeat("k", 80) + R"("})"),
     "stations[0].callsign"},
    // A key given twice is refused, wherever it is.
    {"duplicate_top_key", R"({"duration": 5, "duration": 9, "stations": [{"name": "A", "callsign": "g4abc"}]})",
     "duration"},
    {"duplicate_station_key",
     with_station(R"({"name": "A", "callsign": "g4abc"}, {"name": "B", "name": "C", "callsign": "k1abc"})"),
     "stations[1].name"},
    {"duplicate_step_key",
     R"({"stations": [{"name": "A", "callsign": "g4abc"}], "steps": [{"at": 1, "station": "A", "key": "Enter"}, {"at": 2, "at": 3, "station": "A", "key": "Esc"}]})",
     "steps[1].at"},
    {"duplicate_channel_key", with_channel(R"({"seed": 1, "seed": 2})"), "channel.seed"},
    {"same_key_in_two_objects",
     with_station(R"({"name": "A", "callsign": "g4abc"}, {"name": "B", "callsign": "k1abc"})"), nullptr},
    // A key with a line break in it is named on one line.
    {"line_break_in_unknown_key", R"({"a\nb": 1, "stations": [{"name": "A", "callsign": "g4abc"}]})", "scenario.a\\nb"},
    {"line_break_in_duplicate_key", with_channel(R"({"s\r\u0001": 1, "s\r\u0001": 2})"), "channel.s\\r\\u0001"},
    // NUL in any text.
    {"nul_in_name", with_station(R"({"name": "A\u0000B", "callsign": "g4abc"})"), "stations[0].name"},
    {"nul_in_callsign", with_station(R"({"name": "A", "callsign": "g4\u0000abc"})"), "stations[0].callsign"},
    {"nul_in_qth", with_station(R"({"name": "A", "callsign": "g4abc", "qth": "x\u0000"})"), "stations[0].qth"},
    {"nul_in_typed_text",
     R"({"stations": [{"name": "A", "callsign": "g4abc"}], "steps": [{"at": 1, "station": "A", "type": "a\u0000b"}]})",
     "steps[0].type"},
    // One of the four speeds, as a number of baud.
    {"speed_four_and_a_half", R"({"speed": 4.5, "stations": [{"name": "A", "callsign": "g4abc"}]})", nullptr,
     [](const Scenario& s) { EXPECT_EQ(s.speed.command(), kCmdSpeed45); }},
    {"speed_unset", with_station(R"({"name": "A", "callsign": "g4abc"})"), nullptr,
     [](const Scenario& s) { EXPECT_EQ(s.speed.command(), kCmdSpeed6); }},
    {"speed_five", R"({"speed": 5, "stations": [{"name": "A", "callsign": "g4abc"}]})", "speed"},
    {"speed_as_text", R"({"speed": "4.5", "stations": [{"name": "A", "callsign": "g4abc"}]})", "speed"},
    // A number beyond a double is a reading error, not an abort.
    {"number_beyond_double", R"({"duration": 1e400, "stations": [{"name": "A", "callsign": "g4abc"}]})", "scenario"},
};

INSTANTIATE_TEST_SUITE_P(Table, ScenarioValidation, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quorvel
