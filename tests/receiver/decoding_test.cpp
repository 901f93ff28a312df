// Tone moves to symbols, symbols to characters, the filter, printing and the
// hand-over to the selective-calling step.
#include "modem/varicode.h"
#include "receiver_fixture.h"

namespace quorvel::testing_rx {
namespace {

class Decoding : public ReceiverFixture {
 protected:
  void SetUp() override {
    ReceiverFixture::SetUp();
    rx.SignalLevel = 400;  // squelch open (<= 425)
  }
  // One block step in which the accepted tone moves by symbol s.
  void symbol(int s) {
    // A move of 3·(s+1) bins is what symbol_from_tone_move maps back to s at a tone step of 3:
    // symbol 0 is a move of 3 and symbol 5 a move of 18.
    rx.AcceptedToneBin = rx.PreviousToneBin + 3 * (s + 1);
    decoding_step(station.receiver);
    // decoding_step leaves PreviousToneBin alone, so the helper carries it forward; without this,
    // every later move would be measured from the start-up bin.
    rx.PreviousToneBin = rx.AcceptedToneBin;
  }
  void symbols(std::initializer_list<int> list) {
    for (int s : list) symbol(s);
  }
  // The symbols that send `text`, then one more to complete its last character.
  void send(const std::string& text) {
    // A character prints only when the symbol after it arrives. A second entry of 0 means the
    // character has one symbol, so nothing more is sent for it.
    for (unsigned char ch : text) {
      symbol(VaricodeTable[ch].first);
      if (VaricodeTable[ch].second) symbol(VaricodeTable[ch].second);
    }
    symbol(0);
  }
};

TEST(ToneMove, SymbolTable) {
  struct Case {
    int d, toneStep, symbol;
  };
  const Case cases[] = {
      {3, 3, 0},   {4, 3, 0},    {5, 3, 1},   {0, 3, -1},  {1, 3, -1},  {-1, 3, -1}, {-3, 3, 31},
      {-2, 3, 31}, {-99, 3, -1}, {99, 3, 32}, {96, 3, 31}, {-96, 3, 0}, {1, 2, 0},  // halves go upwards
      {-1, 2, -1},
  };
  // Rounding is to the nearest step: 5/3 rounds to symbol 1, while 0 and ±1 give no symbol.
  // Downward moves wrap round 33 steps, so -3 gives 31 and -96 gives 0. A move of 99 is symbol 32,
  // and -99 gives -1.
  for (const Case& c : cases) EXPECT_EQ(symbol_from_tone_move(c.d, c.toneStep), c.symbol) << "d " << c.d;
}

TEST(CharacterFilter, Table) {
  const std::pair<int, int> cases[] = {
      {8, 8}, {10, 10}, {9, 0},   {11, 0},  {13, 0},    {30, 0},    {31, 31},   {32, 32},   {127, 127}, {7, 0},
      {0, 0}, {-1, 0},  {128, 0}, {248, 0}, {163, 163}, {215, 215}, {177, 177}, {247, 247}, {176, 176}, {255, 0},
  };
  // Only 8, 10, 31 to 127 and the listed codes above 127 pass through unchanged; every other value
  // becomes 0, which is then not printed.
  for (auto [in, out] : cases) EXPECT_EQ(filter_received_char(in), out) << in;
}

TEST(SymbolPairs, Table) {
  struct Case {
    int p, s, c;
  };
  const Case cases[] = {
      {0, 5, ' '}, {1, 0, 'a'}, {28, 3, '\n'}, {5, 30, '5'}, {12, 31, 176},
      {27, 31, 8}, {28, 30, 0}, {15, 31, -1},  {0, 32, 0},
  };
  // A first symbol followed by another first symbol decodes on its own, so (1, 0) is 'a' and (0,
  // 5) is the space of symbol 0. A second symbol of 30 or 31 selects a two-symbol cell. (28, 30)
  // is an empty cell giving 0, and a second symbol of 32 also gives 0.
  for (const Case& c : cases) EXPECT_EQ(decode_symbol_pair(c.p, c.s), c.c) << c.p << "," << c.s;
}

TEST_F(Decoding, AFirstSymbolAtStartUpPrintsTheSpaceOfSymbolZero) {
  // Before any symbol the previous symbol is 0, so the pair (0, 7) prints the space of symbol 0.
  symbol(7);
  EXPECT_EQ(handedOn, " ");
  EXPECT_EQ(rx.CurrentSymbol, 7);
  EXPECT_EQ(rx.PreviousSymbol, 7);
}

TEST_F(Decoding, APairPrintsWhenItsSecondSymbolArrives) {
  symbols({5});
  handedOn.clear();
  symbol(30);
  EXPECT_EQ(handedOn, "5");
  EXPECT_EQ(rx.DecodedChar, '5');
  // The pair (30, 7) starts with a second symbol and decodes to 0. The following 0 then completes
  // (7, 0), which is 'g'.
  symbol(7);  // follows a second symbol: nothing yet
  EXPECT_EQ(handedOn, "5");
  EXPECT_EQ(rx.DecodedChar, 0);
  symbol(0);
  EXPECT_EQ(handedOn, "5g");
}

TEST_F(Decoding, NoMoveNoSymbol) {
  symbols({3});
  const int before = rx.PreviousSymbol;
  // Neither the half-step move nor the 33-step fall yields a symbol, so PreviousSymbol and the
  // printed text stay as they were.
  rx.AcceptedToneBin = rx.PreviousToneBin + 1;  // less than half a step
  decoding_step(station.receiver);
  rx.AcceptedToneBin = rx.PreviousToneBin - 99;  // 33 steps down
  decoding_step(station.receiver);
  EXPECT_EQ(rx.PreviousSymbol, before);
  EXPECT_EQ(handedOn, " ");
}

TEST_F(Decoding, ASymbolAbove31DecodesNothingAndTheNextRealigns) {
  symbols({4});
  handedOn.clear();
  // 99 / 3 - 1 = 32, beyond the alphabet's 0 to 31.
  rx.AcceptedToneBin = rx.PreviousToneBin + 99;  // symbol 32
  decoding_step(station.receiver);
  rx.PreviousToneBin = rx.AcceptedToneBin;
  EXPECT_EQ(rx.CurrentSymbol, 32);
  EXPECT_EQ(handedOn, "");
  // The pair (32, 2) decodes nothing, and the 0 that follows completes (2, 0) as 'b'.
  symbols({2, 0});  // 'b' completes when the next symbol arrives
  EXPECT_EQ(handedOn, "b");
}

TEST_F(Decoding, PrintsIntoTheReceivePaneInGreen) {
  send("hi A?\b.");
  EXPECT_EQ(handedOn, " hi A?\b.");
  HeadlessUi ui = window();
  EXPECT_EQ(ui.text(Pane::Receive), " hi A?\b.");
  ASSERT_FALSE(ui.paneRuns[Pane::Receive].empty());
  for (const auto& run : ui.paneRuns[Pane::Receive]) EXPECT_EQ(run.colour, kReceivedGreen);
  // Eight printed characters, counting the start-up space and the backspace, give one mouse move
  // each.
  EXPECT_EQ(ui.mouseMoves, 8);
  // CallMode is off: nothing goes to the MonitorPane.
  EXPECT_EQ(ui.text(Pane::Monitor), "");
}

TEST_F(Decoding, BlackWhenTextColourIsOff) {
  station.options.textColour = false;
  send("ok");
  HeadlessUi ui = window();
  EXPECT_EQ(ui.text(Pane::Receive), " ok");
  for (const auto& run : ui.paneRuns[Pane::Receive]) EXPECT_EQ(run.colour, kBlack);
}

TEST_F(Decoding, TheMonitorPaneGetsEverythingButBackspaceInCallMode) {
  station.callMode.callModeOn = true;
  send("ab\bc");
  HeadlessUi ui = window();
  EXPECT_EQ(ui.text(Pane::Receive).substr(0, 5), " ab\bc");
  EXPECT_EQ(ui.text(Pane::Monitor).substr(0, 4), " abc");
  EXPECT_EQ(handedOn, " ab\bc");
}

TEST_F(Decoding, WhileActiveTheReceivePaneGetsOnlyTheColour) {
  station.callMode.active = true;
  send("xyz");
  EXPECT_EQ(handedOn, " xyz");
  HeadlessUi ui = window();
  EXPECT_EQ(ui.text(Pane::Receive), "");
  // Each of the four characters " xyz" sets the colour once.
  EXPECT_EQ(ui.count(UiRequest::PaneSetColour), 4);
  EXPECT_EQ(ui.insertionColour[Pane::Receive], kReceivedGreen);
}

TEST_F(Decoding, SquelchClosedPrintsNothingButHandsEveryCharacterOn) {
  struct Case {
    int level;
    bool open;
  };
  // 425 is the last open level, so 426 closes the squelch.
  for (const Case c : {Case{426, false}, Case{425, true}, Case{100, true}}) {
    Station s;
    std::string got;
    s.set_char_observer([](void* user, int ch) { static_cast<std::string*>(user)->push_back(static_cast<char>(ch)); },
                        &got);
    s.receiver.SignalLevel = c.level;
    for (int sym : {1, 2, 3, 0}) {
      s.receiver.AcceptedToneBin = s.receiver.PreviousToneBin + 3 * (sym + 1);
      decoding_step(s.receiver);
      s.receiver.PreviousToneBin = s.receiver.AcceptedToneBin;
    }
    EXPECT_EQ(got, " abc") << c.level;
    HeadlessUi ui;
    s.process_audio_events();
    s.ui().deliver(ui);
    EXPECT_EQ(ui.text(Pane::Receive), c.open ? " abc" : "") << c.level;
    EXPECT_EQ(ui.mouseMoves, c.open ? 4 : 0) << c.level;
  }
}

TEST_F(Decoding, AnEmptySlotPrintsNoCharacter) {
  // The empty cell leaves DecodedChar at 0, and only the start-up space prints.
  symbols({28, 30});  // (28, 30) holds 0
  EXPECT_EQ(handedOn, " ");
  EXPECT_EQ(rx.DecodedChar, 0);
  HeadlessUi ui = window();
  EXPECT_EQ(ui.text(Pane::Receive), " ");
}

}  // namespace
}  // namespace quorvel::testing_rx
