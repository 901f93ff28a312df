// Several CallMode stations on one simulated band: group files acknowledged
// one after the other, and relays through a second station.
#include <gmock/gmock.h>

#include <cmath>
#include <regex>

#include "band_fixture.h"

namespace quorvel::band_test {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::UnorderedElementsAreArray;

// Whether `dt` is a whole number (at least one) of ReplyTimer periods.
::testing::AssertionResult whole_periods(double dt, int periodMs) {
  const double periods = dt / (periodMs / 1000.0);
  const double k = std::round(periods);
  if (k >= 1 && std::abs(dt - k * periodMs / 1000.0) <= 2 * kStep) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << dt << " s is " << periods << " periods of " << periodMs << " ms";
}

TEST_F(BandTest, TwoStationsAcknowledgeOneAllcallFileAtDifferentTimes) {
  // A "g4abc" (43); B "k1abc" (243) waits 3360 ms, C "pa3xyz" (198) 2910 ms.
  std::vector<ScenarioStep> steps;
  send_at(steps, 1.0, "A", "allcall#[net]meet at 20z");
  run(scenario(40, {station("A", "g4abc"), station("B", "k1abc"), station("C", "pa3xyz")}, steps));

  for (const char* s : {"B", "C"}) {
    SCOPED_TRACE(s);
    EXPECT_EQ(file(s, "[net].txt"), "meet at 20z  \n");
    EXPECT_EQ(rx_file_pane(s), "[net]meet at 20z  \n");
    EXPECT_THAT(receive(s), HasSubstr("\ng4abc:[net]meet at 20z  "));
  }
  const auto qb = events("B", "reply_queued");
  const auto qc = events("C", "reply_queued");
  ASSERT_EQ(qb.size(), 1u);
  ASSERT_EQ(qc.size(), 1u);
  EXPECT_EQ(qb[0].detail, "3360");
  EXPECT_EQ(qc[0].detail, "2910");
  EXPECT_NEAR(qb[0].t, qc[0].t, 0.1) << "both sentences end with the same end mark";

  // C answers first, on its first tick; B's ticks find C on the air and B
  // answers at a later tick, once the channel is clear again.
  ASSERT_EQ(m("C").transmissions.size(), 1u);
  ASSERT_EQ(m("B").transmissions.size(), 1u);
  const Transmission& c = m("C").transmissions[0];
  const Transmission& b = m("B").transmissions[0];
  EXPECT_EQ(c.text, framed("pa3xyz", "c6", "g4abc ack"));
  EXPECT_EQ(b.text, framed("k1abc", "f3", "g4abc ack"));
  EXPECT_NEAR(c.start - qc[0].t, 2.910, 2 * kStep);
  EXPECT_GT(b.start, c.end);
  EXPECT_TRUE(whole_periods(b.start - qb[0].t, 3360));

  const std::string a = receive("A");
  const auto fromC = a.find("\npa3xyz:ack  ");
  const auto fromB = a.find("\nk1abc:ack  ");
  ASSERT_NE(fromC, std::string::npos);
  ASSERT_NE(fromB, std::string::npos);
  EXPECT_LT(fromC, fromB);
  EXPECT_EQ(m("A").ui.heardList, (std::vector<std::string>{"allcall", "pa3xyz", "k1abc"}));
}

TEST_F(BandTest, FiveStationsAcknowledgeOneAllcallFileOneAfterTheOther) {
  // ReplyDelays after "g4abc" (43): 2550, 2960, 3070, 3190 and 3470 ms.
  // Every station waits for a clear channel. A new signal takes a few
  // hundred milliseconds to make the channel read busy, so two stations
  // whose ticks find it clear that close together both transmit and
  // collide (the timers are periodic; nothing spreads them apart). These
  // callsigns were chosen so that the ticks that find the channel clear lie
  // far apart; with delays only 70 ms apart (3290 and 3360 ms), for
  // example, the last two acknowledgements collide on some noise seeds.
  const std::vector<std::pair<std::string, int>> group = {
      {"dl1hxq", 2550}, {"dl1axl", 2960}, {"dl1hjr", 3070}, {"dl1aiy", 3190}, {"dl1ahz", 3470}};
  std::vector<ScenarioStation> stations = {station("A", "g4abc")};
  for (const auto& [call, delay] : group) stations.push_back(station(call, call));
  std::vector<ScenarioStep> steps;
  send_at(steps, 1.0, "A", "allcall#[net]meet at 20z");
  run(scenario(52, stations, steps));

  std::vector<std::pair<double, std::string>> starts;
  for (const auto& [call, delay] : group) {
    SCOPED_TRACE(call);
    EXPECT_EQ(file(call, "[net].txt"), "meet at 20z  \n");
    const auto queued = events(call, "reply_queued");
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0].detail, std::to_string(delay));
    ASSERT_EQ(m(call).transmissions.size(), 1u);
    const Transmission& ack = m(call).transmissions[0];
    EXPECT_EQ(body_of(ack, call), "g4abc ack");
    EXPECT_TRUE(whole_periods(ack.start - queued[0].t, delay));
    EXPECT_TRUE(events(call, "reply_given_up").empty());
    starts.emplace_back(ack.start, call);
  }
  // No two acknowledgements overlap on the air.
  std::sort(starts.begin(), starts.end());
  for (std::size_t i = 1; i < starts.size(); ++i)
    EXPECT_GT(starts[i].first, m(starts[i - 1].second).transmissions[0].end) << starts[i].second;

  // A reads every acknowledgement and lists every station.
  const std::string a = receive("A");
  std::vector<std::string> heard;
  for (const auto& [call, delay] : group) {
    EXPECT_THAT(a, HasSubstr("\n" + call + ":ack  "));
    heard.push_back(call);
  }
  heard.push_back("allcall");
  EXPECT_THAT(m("A").ui.heardList, UnorderedElementsAreArray(heard));
}

TEST_F(BandTest, RelayAndDelayedRelayThroughASecondStation) {
  // A "g4abc" (43) reaches C "pa3xyz" (198) through B "k1abc" (243). B
  // relays after (43 + 243) * 10 + 500 = 3360 ms, or 14860 ms for "~"; C
  // answers B after (243 + 198) * 10 + 500 = 4910 ms. C is out of A's
  // reach: its squelch is shut while A transmits (otherwise C would find
  // its own callsign in A's sentence and answer A directly).
  std::vector<ScenarioStep> steps;
  steps.push_back(squelch_at(0.5, "C", 0));
  send_at(steps, 1.0, "A", "k1abc!pa3xyz?");
  steps.push_back(squelch_at(9.0, "C", 425));
  steps.push_back(squelch_at(29.5, "C", 0));
  send_at(steps, 30.0, "A", "k1abc~pa3xyz see you at 20z");
  steps.push_back(squelch_at(41.0, "C", 425));
  run(scenario(64, {station("A", "g4abc"), station("B", "k1abc"), station("C", "pa3xyz")}, steps));

  ASSERT_EQ(m("A").transmissions.size(), 2u);
  EXPECT_LT(m("A").transmissions[0].end, 9.0);
  EXPECT_LT(m("A").transmissions[1].end, 41.0);
  const auto relays = events("B", "reply_queued");
  ASSERT_EQ(relays.size(), 2u);
  EXPECT_EQ(relays[0].detail, "3360");
  EXPECT_EQ(relays[1].detail, "14860");
  const auto& fromB = m("B").transmissions;
  ASSERT_EQ(fromB.size(), 2u);
  EXPECT_EQ(fromB[0].text, framed("k1abc", "f3", "pa3xyz?  "));
  EXPECT_EQ(fromB[1].text, framed("k1abc", "f3", "pa3xyz see you at 20z  "));
  EXPECT_NEAR(fromB[0].start - relays[0].t, 3.360, 2 * kStep);
  EXPECT_NEAR(fromB[1].start - relays[1].t, 14.860, 2 * kStep);

  // C answers the relayed request to B, the relaying station; B prints it.
  const auto replies = events("C", "reply_queued");
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(replies[0].detail, "4910");
  ASSERT_EQ(m("C").transmissions.size(), 1u);
  std::smatch report;
  const std::string reply = m("C").transmissions[0].text;
  ASSERT_TRUE(std::regex_match(reply, report, std::regex(" \npa3xyz:c6k1abc snr=(-?[0-9]+)dB  \b  "))) << reply;
  EXPECT_THAT(receive("B"), HasSubstr("\npa3xyz:snr=" + report[1].str() + "dB  "));
  // The delayed relay is printed at C as coming from B.
  EXPECT_THAT(receive("C"), HasSubstr("\nk1abc:see you at 20z    "));

  // The relaying station prints nothing of what it relays; A hears B and C
  // but is addressed by neither.
  EXPECT_THAT(receive("B"), Not(HasSubstr("g4abc:")));
  EXPECT_THAT(receive("A"), Not(HasSubstr("\nk1abc:")));
  EXPECT_THAT(receive("A"), Not(HasSubstr("\npa3xyz:")));
  EXPECT_EQ(m("A").ui.heardList, (std::vector<std::string>{"allcall", "k1abc", "pa3xyz"}));
  EXPECT_THAT(m("C").ui.heardList, Contains("k1abc"));
}

}  // namespace
}  // namespace quorvel::band_test
