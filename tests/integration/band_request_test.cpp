// Requests and replies between two CallMode stations on the simulated band:
// everything goes through the tone generator, the channel and the receiver.
//
// Station A is "g4abc" (check 0x2b = 43), station B "k1abc" (check 0xf3 =
// 243): B answers A after (43 + 243) * 10 + 500 = 3360 ms, relays delayed by
// (43 + 243) * 10 + 12000 = 14860 ms.
#include <gmock/gmock.h>

#include <regex>

#include "band_fixture.h"
#include "tools/encode.h"

namespace quorvel::band_test {
namespace {

using ::testing::ElementsAre;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;

constexpr int kReplyDelayAB = 3360;
constexpr int kRelayDelayAB = 14860;

TEST_F(BandTest, RoadOfOneRequest) {
  std::vector<ScenarioStep> steps;
  send_at(steps, 1.0, "A", "k1abc?");
  run(scenario(22, {station("A", "g4abc"), station("B", "k1abc")}, steps));

  // A sends its header, the request and the trailer.
  Member& a = m("A");
  Member& b = m("B");
  ASSERT_EQ(a.transmissions.size(), 1u);
  const Transmission& request = a.transmissions[0];
  EXPECT_EQ(request.text, framed("g4abc", "2b", "k1abc?"));
  EXPECT_NEAR(request.start, 1.5, kStep);

  // B's sentence ends with the end mark, before A's last two spaces are
  // sent; the reply is queued then with B's ReplyDelay.
  const auto queued = events("B", "reply_queued");
  ASSERT_EQ(queued.size(), 1u);
  EXPECT_EQ(queued[0].detail, std::to_string(kReplyDelayAB));
  EXPECT_GT(queued[0].t, request.start);
  EXPECT_LT(queued[0].t, request.end);

  // The channel is clear when the ReplyTimer fires the first time: B sends
  // its report ReplyDelay after the end of the sentence.
  ASSERT_EQ(b.transmissions.size(), 1u);
  EXPECT_NEAR(b.transmissions[0].start - queued[0].t, kReplyDelayAB / 1000.0, 2 * kStep);
  std::smatch report;
  const std::string replyText = b.transmissions[0].text;
  ASSERT_TRUE(std::regex_match(replyText, report, std::regex(" \nk1abc:f3g4abc snr=(-?[0-9]+)dB  \b  "))) << replyText;
  EXPECT_GT(b.transmissions[0].end, b.transmissions[0].start);

  // B printed the (empty) text after the "?" and logged A.
  EXPECT_THAT(receive("B"), HasSubstr("\ng4abc:  "));
  EXPECT_THAT(b.ui.heardList, ElementsAre("allcall", "g4abc"));

  // A prints B's report and logs B: one record, in the log's exact format.
  EXPECT_THAT(receive("A"), EndsWith("\nk1abc:snr=" + report[1].str() + "dB  "));
  EXPECT_THAT(a.ui.heardList, ElementsAre("allcall", "k1abc"));
  const auto log = file("A", "Heardlog.txt");
  ASSERT_TRUE(log);
  EXPECT_TRUE(std::regex_match(*log, std::regex("\nk1abc, 07/03/2026, 09:41, snr=,-?[0-9]+,dB"))) << *log;
  const auto logB = file("B", "Heardlog.txt");
  ASSERT_TRUE(logB);
  EXPECT_TRUE(std::regex_match(*logB, std::regex("\ng4abc, 07/03/2026, 09:41, snr=,-?[0-9]+,dB"))) << *logB;

  // Nothing is left to send, and both stations are back on receive.
  EXPECT_EQ(transmit("A"), "");
  EXPECT_EQ(transmit("B"), "");
  EXPECT_EQ(a.driver->status().link, LinkState::Receiving);
  EXPECT_EQ(b.driver->status().link, LinkState::Receiving);
}

// ---- every Trigger through the air ----

struct TriggerRow {
  const char* name;
  const char* request;  // typed at A
  bool bAsleep;         // B starts in the Sleep state
  const char* reply;    // B's reply body (a regular expression); nullptr: no reply
  int delayMs;          // ReplyTimer period; 0: the alert's own random delay
  const char* bPrints;  // what B prints; nullptr: nothing
  const char* aPrints;  // what A prints of the reply; nullptr: nothing
  float bSpeedFactor;   // B's speed afterwards: 1 is 6 baud, 1.5 is 4.5 baud
  double duration;
};

// In the Sleep state the header is not recorded, so the sender's callsign
// keeps the line feed it was received with: the wake-up reply and print
// carry it.
const TriggerRow kTriggerRows[] = {
    {"wake", "k1abc*wake up", true, "\ng4abc Active", kReplyDelayAB, "\n\ng4abc:wake up  ", "\nk1abc:Active  ", 1.0f,
     22},
    {"print", "k1abc hello there", false, nullptr, 0, "\ng4abc:hello there  ", nullptr, 1.0f, 14},
    {"report", "k1abc?", false, "g4abc snr=-?[0-9]+dB", kReplyDelayAB, "\ng4abc:  ", "\nk1abc:snr=", 1.0f, 22},
    {"faster_at_6", "k1abc>", false, "g4abc 6 baud", kReplyDelayAB, "\ng4abc:  ", "\nk1abc:6 baud  ", 1.0f, 22},
    {"slower", "k1abc<", false, "g4abc 4\\.5 baud", kReplyDelayAB, "\ng4abc:  ", "\nk1abc:4.5 baud  ", 1.5f, 24},
    {"version", "k1abc^", false, "g4abc QUORVEL beta v0\\.22", kReplyDelayAB,
     "\ng4abc:  ", "\nk1abc:QUORVEL beta v0.22  ", 1.0f, 24},
    {"location", "k1abc@", false, "g4abc jo62qm berlin", kReplyDelayAB, "\ng4abc:  ", "\nk1abc:jo62qm berlin  ", 1.0f,
     24},
    {"message", "k1abc&more", false, "g4abc rig 5w", kReplyDelayAB, "\ng4abc:more  ", "\nk1abc:rig 5w  ", 1.0f, 24},
    {"relay", "k1abc!relayed text", false, "relayed text  ", kReplyDelayAB, nullptr, nullptr, 1.0f, 24},
    {"delayed_relay", "k1abc~relayed text", false, "relayed text  ", kRelayDelayAB, nullptr, nullptr, 1.0f, 34},
    {"alert", "k1abc|fire", false, "g4abc Alert ack", 0, "\ng4abc:fire  ", "\nk1abc:Alert ack  ", 1.0f, 24},
    {"file", "k1abc#[log]hello", false, "g4abc ack", kReplyDelayAB, "\ng4abc:[log]hello  ", "\nk1abc:ack  ", 1.0f, 24},
    {"cq_call", "cqcqcq de g4abc", false, nullptr, 0, "\ng4abc:cqcqcq de g4abc  ", nullptr, 1.0f, 14},
    {"allcall_print", "allcall hello all", false, nullptr, 0, "\ng4abc: hello all  ", nullptr, 1.0f, 14},
};

void PrintTo(const TriggerRow& row, std::ostream* os) { *os << row.name; }

class TriggerThroughTheAir : public BandTest, public ::testing::WithParamInterface<TriggerRow> {};

TEST_P(TriggerThroughTheAir, RepliesPrintsAndDelays) {
  const TriggerRow& row = GetParam();
  std::vector<ScenarioStep> steps;
  send_at(steps, 1.0, "A", row.request);
  auto b = station("B", "k1abc", true, !row.bAsleep);
  b.qth = "jo62qm berlin";
  b.qtc = "rig 5w";
  run(scenario(row.duration, {station("A", "g4abc"), b}, steps));

  ASSERT_EQ(m("A").transmissions.size(), 1u);
  const double sentenceSent = m("A").transmissions[0].end;
  const auto queued = events("B", "reply_queued");
  const auto& sent = m("B").transmissions;
  if (!row.reply) {
    EXPECT_TRUE(queued.empty());
    EXPECT_TRUE(sent.empty());
  } else {
    ASSERT_EQ(queued.size(), 1u);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_TRUE(std::regex_match(body_of(sent[0], "k1abc"), std::regex(row.reply))) << sent[0].text;
    EXPECT_EQ(sent[0].text.substr(0, 10), " \nk1abc:f3") << "the reply goes out Active, with check digits";
    if (row.delayMs > 0) {
      EXPECT_EQ(queued[0].detail, std::to_string(row.delayMs));
      EXPECT_LT(queued[0].t, sentenceSent) << "queued at the end mark";
    } else {
      // The alert: the dialog opens at the end of the sentence and the
      // operator closes it 2 s later; the acknowledgement waits 1000 to
      // 1999 ms more.
      const auto opened = events("B", "alert_opened");
      const auto closed = events("B", "alert_closed");
      const auto beeps = events("B", "beep");
      ASSERT_EQ(opened.size(), 1u);
      ASSERT_EQ(closed.size(), 1u);
      ASSERT_EQ(beeps.size(), 1u);
      EXPECT_EQ(opened[0].detail, "fire  ");
      EXPECT_EQ(beeps[0].detail, "800 Hz 1500 ms");
      EXPECT_NEAR(closed[0].t - opened[0].t, 2.0, 2 * kStep);
      EXPECT_NEAR(queued[0].t, closed[0].t, 2 * kStep);
      const int delay = std::stoi(queued[0].detail);
      EXPECT_GE(delay, 1000);
      EXPECT_LE(delay, 1999);
    }
    // The channel is clear at the first tick: the reply starts one period
    // after it was queued.
    EXPECT_NEAR(sent[0].start - queued[0].t, std::stoi(queued[0].detail) / 1000.0, 2 * kStep);
    EXPECT_EQ(transmit("B"), "");
  }

  if (row.bPrints) {
    EXPECT_THAT(receive("B"), HasSubstr(row.bPrints));
  } else {
    EXPECT_THAT(receive("B"), Not(HasSubstr("g4abc:")));
  }
  if (row.aPrints) {
    EXPECT_THAT(receive("A"), HasSubstr(row.aPrints));
  } else {
    EXPECT_THAT(receive("A"), Not(HasSubstr("\nk1abc:")));
  }
  if (row.reply) {
    EXPECT_THAT(m("A").ui.heardList, ElementsAre("allcall", "k1abc"));
  }

  EXPECT_TRUE(status("B").active) << "B ends Active";
  EXPECT_EQ(status("B").speedFactor, row.bSpeedFactor);
}

INSTANTIATE_TEST_SUITE_P(Band, TriggerThroughTheAir, ::testing::ValuesIn(kTriggerRows),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quorvel::band_test
