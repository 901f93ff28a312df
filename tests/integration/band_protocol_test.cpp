// CallMode rules on the simulated band: speed changes, the Sleep state, a
// busy channel, received files, the heard list and refused headers.
//
// Station A is "g4abc" (check 0x2b = 43), station B "k1abc" (check 0xf3 =
// 243): B answers A after (43 + 243) * 10 + 500 = 3360 ms.
#include <gmock/gmock.h>

#include <regex>

#include "band_fixture.h"
#include "callmode/crc8.h"
#include "tools/encode.h"

namespace quorvel::band_test {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::Not;

constexpr double kReplyDelayAB = 3.360;

// Seconds of audio the tone generator makes for `text` at `speedFactor`.
double air_time(const std::string& text, float speedFactor) {
  return static_cast<double>(encode_samples(text, speedFactor).size()) / 12000.0;
}

TEST_F(BandTest, SpeedChangeIsAnsweredAtTheNewSpeed) {
  std::vector<ScenarioStep> steps;
  send_at(steps, 1.0, "A", "k1abc<");   // B: 6 -> 4.5 baud
  send_at(steps, 20.0, "A", "k1abc<");  // B: 4.5 -> 3 baud
  send_at(steps, 42.0, "A", "k1abc>");  // B: 3 -> 4.5 baud
  run(scenario(64, {station("A", "g4abc"), station("B", "k1abc")}, steps));

  ASSERT_EQ(m("A").transmissions.size(), 3u);
  const auto& replies = m("B").transmissions;
  ASSERT_EQ(replies.size(), 3u);
  struct Expect {
    const char* body;
    float factor;
  };
  const Expect expect[] = {{"g4abc 4.5 baud", 1.5f}, {"g4abc 3 baud", 2.0f}, {"g4abc 4.5 baud", 1.5f}};
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(replies[i].text, framed("k1abc", "f3", expect[i].body));
    // The reply lasts as long as its text takes at the new speed, not at
    // the old one.
    const double lasted = replies[i].end - replies[i].start;
    const double atNew = air_time(replies[i].text, expect[i].factor);
    const double atOld = air_time(replies[i].text, i == 1 ? 1.5f : (i == 0 ? 1.0f : 2.0f));
    EXPECT_NEAR(lasted, atNew, 0.05) << "at the old speed it would take " << atOld << " s";
  }
  EXPECT_EQ(m("B").station->mode.speedFactor.load(), 1.5f);
  EXPECT_TRUE(m("B").ui.menuChecks[446]);
  EXPECT_FALSE(m("B").ui.menuChecks[445]);
  EXPECT_FALSE(m("B").ui.menuChecks[447]);
  // A stays at 6 baud and still reads the slower replies.
  EXPECT_EQ(m("A").station->mode.speedFactor.load(), 1.0f);
  const std::string a = receive("A");
  EXPECT_THAT(a, HasSubstr("\nk1abc:4.5 baud  "));
  EXPECT_THAT(a, HasSubstr("\nk1abc:3 baud  "));
}

}  // namespace
}  // namespace quorvel::band_test
