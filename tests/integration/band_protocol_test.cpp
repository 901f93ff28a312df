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
  EXPECT_EQ(status("B").speedFactor, 1.5f);
  EXPECT_TRUE(m("B").ui.menuChecks[kCmdSpeed45]);
  EXPECT_FALSE(m("B").ui.menuChecks[kCmdSpeed6]);
  EXPECT_FALSE(m("B").ui.menuChecks[kCmdSpeed3]);
  // A stays at 6 baud and still reads the slower replies.
  EXPECT_EQ(status("A").speedFactor, 1.0f);
  const std::string a = receive("A");
  EXPECT_THAT(a, HasSubstr("\nk1abc:4.5 baud  "));
  EXPECT_THAT(a, HasSubstr("\nk1abc:3 baud  "));
}

TEST_F(BandTest, SleepIgnoresEveryTriggerButWakeUp) {
  const char* ignored[] = {"k1abc?", "k1abc#[x]note", "k1abc|fire", "k1abc hello", "k1abc^", "k1abc@", "k1abc!relay"};
  std::vector<ScenarioStep> steps;
  double t = 1.0;
  for (const char* request : ignored) {
    send_at(steps, t, "A", request);
    t += 8.0;
  }
  const double wakeAt = t;
  send_at(steps, wakeAt, "A", "k1abc*");
  send_at(steps, wakeAt + 20.0, "A", "k1abc?");
  run(scenario(wakeAt + 38.0, {station("A", "g4abc"), station("B", "k1abc", true, false)}, steps));

  ASSERT_EQ(m("A").transmissions.size(), std::size(ignored) + 2);
  // Nothing happened at B before the wake-up: no reply, no alert, no file,
  // no log, no list entry; the receiver showed the text as it came.
  const auto queued = events("B", "reply_queued");
  ASSERT_EQ(queued.size(), 2u);
  EXPECT_GT(queued[0].t, wakeAt);
  EXPECT_TRUE(events("B", "alert_opened").empty());
  EXPECT_TRUE(events("B", "beep").empty());
  EXPECT_THAT(files("B"), ElementsAre("Heardlog.txt"));
  const std::string rx = receive("B");
  EXPECT_THAT(rx, HasSubstr("k1abc|fire"));
  EXPECT_THAT(rx, HasSubstr("k1abc hello"));
  EXPECT_THAT(rx, Not(HasSubstr("g4abc:fire")));
  EXPECT_THAT(rx, Not(HasSubstr("g4abc:hello")));
  EXPECT_THAT(rx, HasSubstr("\n\ng4abc:  "));

  // The wake-up reply, then the report once Active; only the last header
  // was heard Active and logged.
  ASSERT_EQ(m("B").transmissions.size(), 2u);
  EXPECT_EQ(m("B").transmissions[0].text, framed("k1abc", "f3", "\ng4abc Active"));
  EXPECT_TRUE(std::regex_match(m("B").transmissions[1].text, std::regex(" \nk1abc:f3g4abc snr=-?[0-9]+dB  \b  ")));
  EXPECT_TRUE(status("B").active);
  EXPECT_EQ(m("B").ui.pictures[kCmdCallMode], Picture::SelcalOn);
  EXPECT_THAT(m("B").ui.heardList, ElementsAre("allcall", "g4abc"));
  EXPECT_EQ(occurrences(*file("B", "Heardlog.txt"), "\ng4abc, "), 1);
  EXPECT_THAT(receive("A"), HasSubstr("\nk1abc:Active  "));
}

TEST_F(BandTest, BusyChannelGivesTheReplyUpAfterElevenTicks) {
  // A "pa3xyz" (0xc6 = 198) asks B: ReplyDelay (198 + 243) * 10 + 500 =
  // 4910 ms. Right after A's request, C (without CallMode) starts a long
  // text and keeps typing, so the channel stays busy at B.
  constexpr double kDelay = 4.910;
  std::vector<ScenarioStep> steps;
  send_at(steps, 1.0, "A", "k1abc?");
  const std::string chunk = "the quick brown fox jumps over the lazy dog ";
  steps.push_back(type_at(7.0, "C", chunk));
  for (double t = 7.5; t < 10.0; t += 0.5) steps.push_back(key_at(t, "C"));  // refused while A's signal lingers
  for (double t = 12.0; t < 75.0; t += 5.0) steps.push_back(type_at(t, "C", chunk));
  make(scenario(75, {station("A", "pa3xyz"), station("B", "k1abc"), station("C", "zz9zz", false)}, steps));

  band_->advance(10.0);
  const auto queued = events("B", "reply_queued");
  ASSERT_EQ(queued.size(), 1u);
  EXPECT_EQ(queued[0].detail, "4910");
  ASSERT_EQ(m("C").transmissions.size(), 1u) << "C is on the air";
  EXPECT_LT(m("C").transmissions[0].start, queued[0].t + kDelay);

  // Ten busy ticks: the reply still waits.
  band_->advance(queued[0].t + 10.5 * kDelay - band_->now());
  EXPECT_TRUE(std::regex_match(transmit("B"), std::regex("pa3xyz snr=-?[0-9]+dB"))) << transmit("B");
  EXPECT_TRUE(events("B", "reply_given_up").empty());
  EXPECT_EQ(status("B").replyBusyTicks, 10);

  // The eleventh gives it up and empties the TransmitPane.
  band_->advance(kDelay);
  const auto givenUp = events("B", "reply_given_up");
  ASSERT_EQ(givenUp.size(), 1u);
  EXPECT_NEAR(givenUp[0].t, queued[0].t + 11 * kDelay, 2 * kStep);
  EXPECT_EQ(transmit("B"), "");
  EXPECT_EQ(status("B").replyBusyTicks, 0);
  EXPECT_EQ(m("B").ui.paneText[Pane::Transmit], "");
  EXPECT_FALSE(m("B").driver->timer(Timer::Reply).running);

  band_->run();
  EXPECT_TRUE(m("B").transmissions.empty());
  EXPECT_THAT(receive("A"), Not(HasSubstr("\nk1abc:")));
}

TEST_F(BandTest, FileTransferStoresOneRecordPerSentenceAndAcknowledges) {
  const char* requests[] = {"k1abc#[log]first line", "k1abc#[log]second line", "k1abc#[a]b]c", "k1abc#[../up]x"};
  std::vector<ScenarioStep> steps;
  double t = 1.0;
  for (const char* request : requests) {
    send_at(steps, t, "A", request);
    t += 20.0;
  }
  steps.push_back(command_at(t - 1.0, "B", kCmdMsgRx));
  run(scenario(t, {station("A", "g4abc"), station("B", "k1abc")}, steps));

  ASSERT_EQ(m("A").transmissions.size(), 4u);
  // One record per sentence, ended by CR LF, the postamble's spaces kept;
  // a second "]" belongs to the text; a name with a slash stores nothing.
  EXPECT_EQ(file("B", "[log].txt"), "first line  \r\nsecond line  \r\n");
  EXPECT_EQ(file("B", "[a].txt"), "b]c  \r\n");
  EXPECT_THAT(files("B"), ElementsAre("Heardlog.txt", "[a].txt", "[log].txt"));
  EXPECT_FALSE(fs::exists(root_ / "up].txt"));
  EXPECT_EQ(rx_file_pane("B"), "[log]first line  \n[log]second line  \n[a]b]c  \n[../up]x  \n");
  EXPECT_THAT(receive("B"), HasSubstr("\ng4abc:[log]second line  "));

  // Every sentence is acknowledged, the refused name too.
  const auto& acks = m("B").transmissions;
  ASSERT_EQ(acks.size(), 4u);
  for (const auto& ack : acks) EXPECT_EQ(ack.text, framed("k1abc", "f3", "g4abc ack"));
  EXPECT_EQ(occurrences(receive("A"), "\nk1abc:ack  "), 4);

  // The MsgRxButton is lit by the stored messages and stays lit after the
  // refused name (a received sentence never opens a document); the
  // operator's click opens the last stored message.
  const auto opened = events("B", "open_document");
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_NEAR(opened[0].t, t - 1.0, kStep);
  EXPECT_EQ(fs::path(opened[0].detail).filename(), "[a].txt");
  EXPECT_EQ(m("B").ui.pictures[kCmdMsgRx], Picture::MsgRxOff);
}

TEST_F(BandTest, HeardListKeepsTheNineNewestCallsigns) {
  // B sends a beacon (its header alone) under a new callsign each time; the
  // twelfth repeats the sixth.
  std::vector<std::string> calls;
  for (char c = 'a'; c <= 'k'; ++c) calls.push_back(std::string("dl1a") + c);
  calls.push_back(calls[5]);
  std::vector<ScenarioStep> steps;
  for (std::size_t i = 0; i < calls.size(); ++i) steps.push_back(key_at(1.0 + 5.0 * static_cast<double>(i), "B"));
  make(scenario(62, {station("A", "g4abc"), station("B", "dl1aa")}, steps));
  for (std::size_t i = 0; i < calls.size(); ++i) {
    band_->advance(0.75 + 5.0 * static_cast<double>(i) - band_->now());
    m("B").driver->profile_dialog_ok(ProfileText::Callsign, calls[i]);
  }
  band_->run();

  const auto& beacons = m("B").transmissions;
  ASSERT_EQ(beacons.size(), calls.size());
  for (std::size_t i = 0; i < calls.size(); ++i) {
    char check[3];
    std::snprintf(check, sizeof check, "%02x", call_check(calls[i]));
    EXPECT_EQ(beacons[i].text, framed(calls[i], check, "")) << i;
  }
  std::vector<std::string> listed = {"allcall"};
  listed.insert(listed.end(), calls.begin() + 2, calls.begin() + 11);
  EXPECT_THAT(m("A").ui.heardList, ElementsAreArray(listed));
  // The log keeps every header, the repeated one too, in order.
  std::string pattern;
  for (const auto& call : calls) pattern += "\n" + call + ", 07/03/2026, 09:4[12], snr=,-?[0-9]+,dB";
  const auto log = file("A", "Heardlog.txt");
  ASSERT_TRUE(log);
  EXPECT_TRUE(std::regex_match(*log, std::regex(pattern))) << *log;
}

struct HeaderRow {
  const char* name;
  const char* callsign;  // A's, with CallMode off: A sends " \n", the callsign, ":", the text
  const char* typed;
  bool accepted;
  const char* sender;  // the callsign B answers
};

const HeaderRow kHeaderRows[] = {
    {"lower_case_check", "g4abc", "2bk1abc?", true, "g4abc"},
    {"upper_case_check", "g4abc", "2Bk1abc?", false, ""},
    {"wrong_check", "g4abc", "2ck1abc?", false, ""},
    {"space_in_callsign", "g4 abc", "dak1abc?", false, ""},  // 0xda is the check of "g4 abc"
    {"nineteen_characters", "abcdefghijklmnopqrs", "99k1abc?", true, "abcdefghijklmnopqrs"},
    {"twenty_characters", "abcdefghijklmnopqrst", "8dk1abc?", false, ""},
    {"typed_header", "x1x", " \ng4abc:2bk1abc?", true, "g4abc"},
    {"typed_header_upper_case", "x1x", " \ng4abc:2Bk1abc?", false, ""},
};

void PrintTo(const HeaderRow& row, std::ostream* os) { *os << row.name; }

class HeaderOnTheAir : public BandTest, public ::testing::WithParamInterface<HeaderRow> {};

TEST_P(HeaderOnTheAir, AcceptedOnlyWithLowerCaseCheckOfAnAllowedCallsign) {
  const HeaderRow& row = GetParam();
  std::vector<ScenarioStep> steps;
  send_at(steps, 1.0, "A", row.typed);
  run(scenario(28, {station("A", row.callsign, false), station("B", "k1abc")}, steps));

  ASSERT_EQ(m("A").transmissions.size(), 1u);
  EXPECT_EQ(m("A").transmissions[0].text, std::string(" \n") + row.callsign + ":" + row.typed + "\n ");
  if (row.accepted) {
    ASSERT_EQ(events("B", "reply_queued").size(), 1u);
    ASSERT_EQ(m("B").transmissions.size(), 1u);
    EXPECT_GT(m("B").transmissions[0].end, 0.0);
    EXPECT_TRUE(std::regex_match(body_of(m("B").transmissions[0], "k1abc"),
                                 std::regex(std::string(row.sender) + " snr=-?[0-9]+dB")))
        << m("B").transmissions[0].text;
    EXPECT_THAT(m("B").ui.heardList, ElementsAre("allcall", row.sender));
  } else {
    EXPECT_TRUE(events("B", "reply_queued").empty());
    EXPECT_TRUE(m("B").transmissions.empty());
    EXPECT_THAT(m("B").ui.heardList, ElementsAre("allcall"));
    EXPECT_FALSE(file("B", "Heardlog.txt"));
  }
  // The receiver shows the text either way.
  EXPECT_THAT(m("B").ui.paneText[Pane::Monitor], HasSubstr(std::string(row.typed).substr(2)));
}

INSTANTIATE_TEST_SUITE_P(Band, HeaderOnTheAir, ::testing::ValuesIn(kHeaderRows),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(BandTest, RequestAndReplySucceedOnANoisyBand) {
  // 0 dB in 2500 Hz with a 40 Hz offset. The sensitivity sweep puts 6 baud
  // on a plain noisy path at 1 % character errors near -4 dB with the
  // default squelch, which closes below that (at -5 dB it already drops
  // every third character, and most requests or replies get lost); 0 dB
  // leaves a margin of about 4 dB. On 8 noise seeds every run passed.
  std::vector<ScenarioStep> steps;
  send_at(steps, 1.0, "A", "k1abc?");
  send_at(steps, 20.0, "A", "k1abc#[noise]copied fine");
  Scenario sc = scenario(42, {station("A", "g4abc"), station("B", "k1abc")}, steps, 0.0, 5);
  sc.channel.offsetHz = 40.0;
  run(sc);

  ASSERT_EQ(m("B").transmissions.size(), 2u);
  std::smatch report;
  const std::string reply = m("B").transmissions[0].text;
  ASSERT_TRUE(std::regex_match(reply, report, std::regex(" \nk1abc:f3g4abc snr=(-?[0-9]+)dB  \b  "))) << reply;
  EXPECT_LT(std::stoi(report[1].str()), 3) << "a weak signal reads weak";
  EXPECT_EQ(m("B").transmissions[1].text, framed("k1abc", "f3", "g4abc ack"));
  EXPECT_EQ(file("B", "[noise].txt"), "copied fine  \r\n");
  EXPECT_THAT(receive("A"), HasSubstr("\nk1abc:snr=" + report[1].str() + "dB  "));
  EXPECT_THAT(receive("A"), HasSubstr("\nk1abc:ack  "));
  EXPECT_THAT(m("A").ui.heardList, ElementsAre("allcall", "k1abc"));
}

TEST_F(BandTest, CqCallAndBeaconsAreHeard) {
  // A calls CQ with its button, then switches the SOUND beacon on with a
  // one-minute interval: one beacon at once, the next a minute later.
  std::vector<ScenarioStep> steps;
  steps.push_back(command_at(1.0, "A", kCmdCq));
  steps.push_back(command_at(14.0, "A", kCmdSound1));  // SOUND interval: 1 minute
  steps.push_back(command_at(14.5, "A", kCmdSound));
  run(scenario(82, {station("A", "g4abc"), station("B", "k1abc")}, steps));

  const auto& sent = m("A").transmissions;
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[0].text, framed("g4abc", "2b", "cqcqcq de g4abc"));
  EXPECT_EQ(sent[1].text, framed("g4abc", "2b", ""));
  EXPECT_EQ(sent[2].text, framed("g4abc", "2b", ""));
  EXPECT_NEAR(sent[1].start, 14.5, kStep);
  EXPECT_NEAR(sent[2].start - sent[1].start, 60.0, 2 * kStep);
  // The CQ button is off again once A is back on receive.
  EXPECT_EQ(m("A").ui.pictures[kCmdCq], Picture::CqOff);
  EXPECT_FALSE(status("A").cqCalling);
  // While the beacon runs, what A sends is not echoed.
  EXPECT_EQ(occurrences(receive("A"), "\ng4abc:"), 1);

  // B prints the CQ call and logs A at every header; nobody answers.
  EXPECT_THAT(receive("B"), HasSubstr("\ng4abc:cqcqcq de g4abc  "));
  const auto log = file("B", "Heardlog.txt");
  ASSERT_TRUE(log);
  EXPECT_EQ(occurrences(*log, "\ng4abc, 07/03/2026, "), 3);
  EXPECT_THAT(m("B").ui.heardList, ElementsAre("allcall", "g4abc"));
  EXPECT_TRUE(m("B").transmissions.empty());
}

}  // namespace
}  // namespace quorvel::band_test
