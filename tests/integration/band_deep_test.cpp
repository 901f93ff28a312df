// The deep receiver on the simulated band: a request at -10 dB that the
// standard receiver misses and the deep receiver answers.
#include <gmock/gmock.h>

#include <regex>

#include "band_fixture.h"

namespace quorvel::band_test {
namespace {

using ::testing::HasSubstr;

TEST_F(BandTest, DeepReceiverAnswersARequestTheStandardReceiverMisses) {
  for (const char* receiver : {"standard", "deep"}) {
    SCOPED_TRACE(receiver);
    std::vector<ScenarioStep> steps;
    send_at(steps, 1.0, "A", "k1abc?");
    ScenarioStation a = station("A", "g4abc");
    ScenarioStation b = station("B", "k1abc");
    a.receiver = b.receiver = receiver;
    run(scenario(26, {a, b}, steps, -10.0));

    ASSERT_EQ(m("A").transmissions.size(), 1u);
    const auto queued = events("B", "reply_queued");
    if (std::string(receiver) == "standard") {
      // Below its squelch: B hears nothing and stays silent.
      EXPECT_TRUE(queued.empty());
      EXPECT_TRUE(m("B").transmissions.empty());
      EXPECT_EQ(receive("B"), "");
      continue;
    }
    // B captures the sentence, answers with its report, and A prints it.
    ASSERT_EQ(queued.size(), 1u);
    ASSERT_EQ(m("B").transmissions.size(), 1u);
    std::smatch report;
    const std::string reply = m("B").transmissions[0].text;
    ASSERT_TRUE(std::regex_match(reply, report, std::regex(" \nk1abc:f3g4abc snr=(-?[0-9]+)dB  \b  "))) << reply;
    EXPECT_THAT(receive("B"), HasSubstr("\ng4abc:  "));
    EXPECT_THAT(receive("A"), HasSubstr("\nk1abc:snr=" + report[1].str() + "dB  "))
        << m("B").transmissions[0].start << " " << m("B").transmissions[0].end << " monitor "
        << m("A").ui.paneText[Pane::Monitor];
  }
}

}  // namespace
}  // namespace quorvel::band_test
