// Header recognition, sentence capture, the end of a sentence and where its
// Tokens are.
#include <string>

#include "callmode_fixture.h"

namespace quorvel::testing_cm {
namespace {

// A callsign whose check, written in hexadecimal, satisfies `pred`.
template <typename Pred>
std::string call_with_check(Pred pred) {
  for (int i = 0; i < 10000; ++i) {
    const std::string call = "s" + std::to_string(i);
    if (pred(call_check_text(call))) return call;
  }
  return {};
}

TEST_F(CallModeTest, HeaderAcceptedOpensSentenceAndIsHeard) {
  b.feed(" \na1:" + call_check_text("a1"));
  EXPECT_TRUE(b.station.callMode.headerOpen);
  EXPECT_STREQ(b.station.callMode.senderCall.data(), "a1");  // heard: line feed removed
  EXPECT_EQ(b.station.callMode.sentenceLength, 1);           // the second check digit
  EXPECT_EQ(b.station.callMode.sentence[0], call_check_text("a1")[1]);
  EXPECT_EQ(b.ui.pictures[kCmdCallMode], Picture::SelcalGreen);
  b.feed("hi  \b  ");
  EXPECT_FALSE(b.station.callMode.headerOpen);
  EXPECT_EQ(b.ui.pictures[kCmdCallMode], Picture::SelcalOn);
}

TEST_F(CallModeTest, HeadersThatAreRefused) {
  const std::string upper =
      call_with_check([](const std::string& t) { return t.find_first_of("abcdef") != std::string::npos; });
  ASSERT_FALSE(upper.empty());
  std::string upperDigits = call_check_text(upper);
  for (char& ch : upperDigits) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  const struct {
    const char* name;
    std::string text;
  } cases[] = {
      {"upper-case check digits", " \n" + upper + ":" + upperDigits},
      {"space in the callsign", " \na 1:" + call_check_text("a 1")},
      {"ordinary text before the colon", "\nhello there b1:" + call_check_text("hello there b1")},
      {"wrong check", " \na1:" + std::string(call_check_text("a1") == "00" ? "01" : "00")},
      {"no line feed at start-up: the history is full of (", "a1:" + call_check_text("a1")},
  };
  for (const auto& c : cases) {
    StationRig rig("b1", temp.work(), clock);
    rig.feed(c.text);
    EXPECT_FALSE(rig.station.callMode.headerOpen) << c.name;
    EXPECT_TRUE(rig.ui.heardList.size() == 1) << c.name;
  }
}

TEST_F(CallModeTest, CallsignLengthLimit) {
  const std::string call19 = "abcdefghijklmnopqrs";
  b.hear(call19, "b1 hi");
  EXPECT_EQ(b.ui.heardList.back(), call19);
  // With 20 characters the line feed has left the window; the check of the
  // shorter text is compared, and this one does not match.
  const std::string call20 = "abcdefghijklmnopqrst";
  ASSERT_NE(call_check_text(call20), call_check_text(call20.substr(1)));
  StationRig rig("b1", temp.work(), clock);
  rig.hear(call20, "b1 hi");
  EXPECT_EQ(rig.ui.heardList.size(), 1u);
  EXPECT_EQ(rig.ui.text(Pane::Receive), "");
  // The same 20-character header is accepted when sent with the check of
  // its last 19 characters.
  rig.feed(" \n" + call20 + ":" + call_check_text(call20.substr(1)) + "b1 hi  \b  ");
  EXPECT_EQ(rig.ui.heardList.back(), call20);
}

TEST_F(CallModeTest, SentenceCapturedOnlyWhileSignalAboveSquelch) {
  b.feed(" \na1:" + call_check_text("a1") + "b1 ab");
  b.feed("X", kSquelch);  // equal: neither captured nor ending
  EXPECT_TRUE(b.station.callMode.headerOpen);
  b.feed("cd");
  b.feed("Y", kClosed);  // the squelch closed: the sentence ends, Y is not stored
  EXPECT_FALSE(b.station.callMode.headerOpen);
  EXPECT_EQ(b.ui.text(Pane::Receive), "\na1:abcd");
}

TEST_F(CallModeTest, HeaderInsideAnOpenSentenceIsPartOfIt) {
  b.feed(" \na1:" + call_check_text("a1") + "b1 x");
  b.feed(" \nc1:" + call_check_text("c1") + "y  \b  ");
  EXPECT_EQ(b.ui.text(Pane::Receive), "\na1:x \nc1:" + call_check_text("c1") + "y  ");
  EXPECT_EQ(b.ui.heardList.size(), 2u);  // c1 was not heard
}

TEST_F(CallModeTest, EndMarkWithoutHeaderOnlyColoursAndRestoresButton) {
  b.feed("\b");
  ASSERT_EQ(b.ui.count(UiRequest::PaneSetColour), 1);
  EXPECT_EQ(b.ui.insertionColour[Pane::Receive], kSentenceBlue);
  EXPECT_EQ(b.ui.pictures[kCmdCallMode], Picture::SelcalOn);
  EXPECT_EQ(b.ui.text(Pane::Receive), "");
  EXPECT_EQ(b.queue(), "");
  b.station.options.textColour = false;
  b.feed("\b");
  EXPECT_EQ(b.ui.insertionColour[Pane::Receive], kBlack);
}

TEST_F(CallModeTest, SentenceHoldsAtMost31999Characters) {
  const std::string body = "b1 " + std::string(40000, 'x');
  b.hear("a1", body);
  // Second check digit, "b1 " and the x that fit.
  const std::string printed = b.ui.text(Pane::Receive);
  EXPECT_EQ(printed, "\na1:" + std::string(31999 - 4, 'x'));
  EXPECT_EQ(b.station.callMode.sentenceLength, 0);  // cleared by the closing steps
}

TEST_F(CallModeTest, CallModeOffOnlyKeepsTheHistory) {
  b.station.command(kCmdCallModeOnOff);
  b.feed(frame("a1", "b1?"));
  EXPECT_FALSE(b.station.callMode.headerOpen);
  EXPECT_EQ(b.queue(), "");
  const std::string sent = frame("a1", "b1?");
  const std::string all = std::string(23, '(') + sent;
  EXPECT_EQ(std::string(b.station.callMode.history.data(), 23), all.substr(all.size() - 23));
}

TEST_F(CallModeTest, TokenPositions) {
  b.hear("a1", "b1?");
  EXPECT_EQ(b.station.callMode.lastTokenPos, 1);
  EXPECT_EQ(b.station.callMode.firstTokenPos, 1);
  b.clear_queue();
  b.hear("a1", "b1 hi b1?");
  EXPECT_EQ(b.station.callMode.lastTokenPos, 7);  // the second occurrence
  b.clear_queue();
  b.hear("a1", "xcqcqcqallcall ok");
  EXPECT_EQ(b.station.callMode.lastTokenPos, 8);  // "allcall" starts last
  // No Token at all: both positions keep their values, nothing is done.
  b.hear("a1", "nothing here");
  EXPECT_EQ(b.station.callMode.lastTokenPos, 8);
  EXPECT_EQ(b.station.callMode.firstTokenPos, 1);
}

TEST_F(CallModeTest, CheckDigitTakesPartInTheTokenSearch) {
  const std::string sender = call_with_check([](const std::string& t) { return t[1] == 'c'; });
  ASSERT_FALSE(sender.empty());
  StationRig rig("b1", temp.work(), clock);
  rig.hear(sender, "qcqcq hi");
  EXPECT_EQ(rig.station.callMode.lastTokenPos, 0);
  EXPECT_EQ(rig.station.callMode.firstTokenPos, 0);  // no Token in the body: kept
  EXPECT_EQ(rig.ui.text(Pane::Receive), "\n" + sender + ":cqcqcq hi  ");
}

}  // namespace
}  // namespace quorvel::testing_cm
