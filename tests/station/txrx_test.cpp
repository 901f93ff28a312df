/*
 * Tests switching a station between transmit, receive and pause, checking every effect of a
 * command in order. Bench wraps the clock, serial line and simulated sound card so that waits,
 * serial requests and audio calls all pass through one note method. That method first turns
 * pending window requests into journal lines, so the single journal keeps the true order of
 * pictures, pane edits, timers, stream calls, line changes and sleeps. Further tests cover the
 * transmit header and trailer for each call mode state, running with no sound card or port, and a
 * whole transmission on the simulated card.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "audio/simulated_audio.h"
#include "callmode/crc8.h"
#include "station/headless_ui.h"
#include "station/station.h"
#include "station/rig_control.h"
#include "rig/serial_line.h"
#include "station/txrx.h"
#include "tests/support/station_setup.h"

namespace quorvel {
namespace {

using Journal = std::function<void(const std::string&)>;

// A wait that is noted in the journal instead of taking time.
class JournalClock final : public Clock {
 public:
  explicit JournalClock(Journal j) : note_(std::move(j)) {}
  // Time stands still at zero, so only the sleep requests show up, as "sleep <ms>" journal lines.
  std::int64_t now_ms() override { return 0; }
  LocalTime local_time() override { return {}; }
  std::int64_t epoch_seconds() override { return 0; }
  void sleep_ms(int ms) override { note_("sleep " + std::to_string(ms)); }

 private:
  Journal note_;
};

// The in-memory line, each request noted in the journal as it happens.
class JournalLine final : public SerialLine {
 public:
  explicit JournalLine(Journal j) : note_(std::move(j)) {}
  MemorySerialLine memory;
  bool open(const SerialSettings& s) override { return memory.open(s); }
  void close() override { memory.close(); }
  bool is_open() const override { return memory.is_open(); }
  // Forwards to the memory line first, then notes that line's last log entry. The journal
  // therefore shows the same "write ..." text MemorySerialLine records, prefixed with "serial".
  bool write(const std::uint8_t* b, std::size_t n) override {
    memory.write(b, n);
    note_("serial " + memory.log().back());
    return true;
  }
  LineControl set_dtr(bool on) override {
    note_(on ? "serial dtr 1" : "serial dtr 0");
    return memory.set_dtr(on);
  }
  LineControl set_rts(bool on) override {
    note_(on ? "serial rts 1" : "serial rts 0");
    return memory.set_rts(on);
  }

 private:
  Journal note_;
};

// Makes newlines and backspaces visible as \n and \b, so an edit text stays on one journal line
// and the expected lists can spell it.
std::string shown(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\n')
      out += "\\n";
    else if (c == '\b')
      out += "\\b";
    else
      out += c;
  }
  return out;
}

// One station with a simulated sound card, an in-memory serial line and a
// headless window. Every effect of a command lands in one journal in the
// order it happened: window requests (delivered before each other effect is
// noted), audio calls, serial requests and waits.
class Bench {
 public:
  // Bench(false) gives the Station no audio device, though the bench still initializes and opens
  // streams on its own simulated card.
  explicit Bench(bool withAudio = true)
      : clock_([this](const std::string& e) { note(e); }),
        line([this](const std::string& e) { note(e); }),
        s(StationPorts{withAudio ? &audio : nullptr, &line, &clock_, "."}) {
    audio.observer = [this](const std::string& e) { note("audio " + e); };
    s.setup.profile.callsign = "G4ABC";
    use_9600_8n1_and_a_clear_channel(s);
    // The receive arrangement, and a port keyed by its lines.
    audio.initialize();
    audio.open_stream(Stream::Input, 0, 0, &s);
    audio.open_stream(Stream::Output, 0, 0, &s);
    audio.start_stream(Stream::Input);
    ptt_cat_apply(s, 1, "COM1", 6);
    reset_journal();
  }
  // Also writes the text into the headless pane, standing for what typing shows in the window, so
  // that pane and queue can be compared afterwards.
  void type(const std::string& text) {
    s.transmit_type(text);
    ui.paneText[Pane::Transmit] += text;
  }
  // Delivers pending audio events and window requests, then marks all requests as seen, so nothing
  // from before this call reaches the journal.
  void reset_journal() {
    s.process_audio_events();
    s.ui().deliver(ui);
    seen_ = ui.requests.size();
    journal.clear();
  }
  std::vector<std::string> finish() {
    pull_ui();
    return journal;
  }
  // Pulling window requests first keeps the order: a request issued before this audio, serial or
  // sleep effect is journalled ahead of it.
  void note(const std::string& e) {
    pull_ui();
    journal.push_back(e);
  }
  // The three flags are added as numbers; anything but exactly one set gives "inconsistent", so a
  // broken state fails the test instead of being read as one of the three.
  std::string state() const {
    const auto& t = s.txrx;
    if (t.transmitting + t.receiving + t.paused != 1) return "inconsistent";
    return t.transmitting ? "transmitting" : t.receiving ? "receiving" : "paused";
  }

  SimulatedAudioDevice audio;

 private:
  // audio, clock_ and line are declared before s, so each is already constructed when the Station
  // receives its address.
  JournalClock clock_;

 public:
  JournalLine line;
  Station s;
  HeadlessUi ui;
  std::vector<std::string> journal;

 private:
  // Each request past seen_ becomes one journal line. Pictures, transmit edits, timers and focus
  // carry their arguments; any other kind gives only its name.
  void pull_ui() {
    s.process_audio_events();
    s.ui().deliver(ui);
    for (; seen_ < ui.requests.size(); ++seen_) {
      const auto& r = ui.requests[seen_];
      if (r.kind == UiRequest::ShowPicture)
        journal.push_back("picture " + std::to_string(r.a) + " " + r.text);
      else if (r.kind == UiRequest::TransmitEdit)
        journal.push_back("edit " + std::to_string(r.a) + " " + std::to_string(r.b) + " '" + shown(r.text) + "'");
      else if (r.kind == UiRequest::TimerStarted)
        journal.push_back(std::string("start_timer ") + std::to_string(r.a) + " " + std::to_string(r.b));
      else if (r.kind == UiRequest::TimerStopped)
        journal.push_back("stop_timer " + std::to_string(r.a));
      else if (r.kind == UiRequest::FocusTransmitPane)
        journal.push_back("focus");
      else
        journal.push_back(ui_request_name(r.kind));
    }
  }
  // Index of the first request in ui.requests not yet journalled.
  std::size_t seen_ = 0;
};

using Lines = std::vector<std::string>;

// Shown on each switch to transmit. A switch to receive or pause also turns the CQ picture off and
// ends with a focus request.
const Lines kTxEffects = {"picture 309 IMG_BITMAP_TX_ON", "picture 308 IMG_BITMAP_RX_OFF",
                          "picture 313 IMG_BITMAP_PAUSE_OFF"};
const Lines kRxPictures = {"picture 309 IMG_BITMAP_TX_OFF", "picture 308 IMG_BITMAP_RX_ON",
                           "picture 313 IMG_BITMAP_PAUSE_OFF", "picture 316 IMG_BITMAP_CQCQCQ_OFF", "focus"};
const Lines kPausePictures = {"picture 309 IMG_BITMAP_TX_OFF", "picture 308 IMG_BITMAP_RX_OFF",
                              "picture 313 IMG_BITMAP_PAUSE_ON", "picture 316 IMG_BITMAP_CQCQCQ_OFF", "focus"};

Lines cat(std::initializer_list<Lines> parts) {
  Lines out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

TEST(Switching, EveryEffectInOrder) {
  // "hi" after TX. The header " \nG4ABC:" is inserted at 0, and the trailer "\n " at 10, the
  // length of " \nG4ABC:hi" (1+1+6+2).
  const std::string framed = " \nG4ABC:hi\n ";
  struct Case {
    const char* name;
    std::string from;  // receiving, transmitting, paused
    std::function<void(Bench&)> setup;
    int command;
    Lines effects;
    std::string after;  // state afterwards
    std::string queue;  // transmit queue (and pane) afterwards
    bool cqCalling;     // afterwards (it is set before the command)
  };
  // Stopping a stream that is not running is still attempted and logged with -5. A signal level of
  // 425 allows TX, while 424 (or 10 while paused) does not. An ignored command leaves the queue as
  // "hi" and cqCalling set.
  const std::vector<Case> cases = {
      {"TX from receiving", "receiving", nullptr, kCmdTx,
       cat({kTxEffects,
            {"edit 0 0 ' \\nG4ABC:'", "edit 10 0 '\\n '", "focus", "audio start Output", "audio stop Input",
             "serial dtr 1", "serial rts 1", "stop_timer 3"}}),
       "transmitting", framed, true},
      {"TX from paused", "paused", nullptr, kCmdTx,
       cat({kTxEffects,
            {"edit 0 0 ' \\nG4ABC:'", "edit 10 0 '\\n '", "focus", "audio start Output", "audio stop Input -> -5",
             "serial dtr 1", "serial rts 1", "stop_timer 3"}}),
       "transmitting", framed, true},
      {"TX at the squelch line", "receiving", [](Bench& b) { b.s.receiver.SignalLevel = 425; }, kCmdTx,
       cat({kTxEffects,
            {"edit 0 0 ' \\nG4ABC:'", "edit 10 0 '\\n '", "focus", "audio start Output", "audio stop Input",
             "serial dtr 1", "serial rts 1", "stop_timer 3"}}),
       "transmitting", framed, true},
      {"TX with CAT keying", "receiving",
       [](Bench& b) {
         // With CAT keying applied, a switch sends one serial write instead of setting DTR and
         // RTS. reset_journal hides the apply's own effects.
         ptt_cat_choose(b.s, PttMethod::Cat);
         ptt_cat_apply(b.s, 1, "COM1", 6);
         b.reset_journal();
       },
       kCmdTx,
       cat({kTxEffects,
            {"edit 0 0 ' \\nG4ABC:'", "edit 10 0 '\\n '", "focus", "audio start Output", "audio stop Input",
             "serial write FE FE 76 E0 1C 00 01 FD", "stop_timer 3"}}),
       "transmitting", framed, true},
      {"TX while transmitting is ignored", "transmitting", nullptr, kCmdTx, {}, "transmitting", framed, true},
      {"TX above the squelch is ignored",
       "receiving",
       [](Bench& b) { b.s.receiver.SignalLevel = 424; },
       kCmdTx,
       {},
       "receiving",
       "hi",
       true},
      {"TX above the squelch while paused is ignored",
       "paused",
       [](Bench& b) { b.s.receiver.SignalLevel = 10; },
       kCmdTx,
       {},
       "paused",
       "hi",
       true},
      {"RX from transmitting", "transmitting", nullptr, kCmdRx,
       cat({kRxPictures,
            {"audio stop Output", "sleep 50", "audio start Input", "serial dtr 0", "serial rts 0",
             "start_timer 3 50"}}),
       "receiving", framed, false},
      {"RX with CAT keying and a 20 ms display", "transmitting",
       [](Bench& b) {
         // Rig index 14 selects a different RX write, and the 20 ms waterfall interval becomes the
         // restarted timer's period in place of 50.
         ptt_cat_choose(b.s, PttMethod::Cat);
         ptt_cat_apply(b.s, 1, "COM1", 14);
         b.s.options.waterfallInterval = 20;
         b.reset_journal();
       },
       kCmdRx,
       cat({kRxPictures,
            {"audio stop Output", "sleep 50", "audio start Input", "serial write 54 58 30 3B", "start_timer 3 20"}}),
       "receiving", framed, false},
      {"RX from paused", "paused", nullptr, kCmdRx,
       cat({kRxPictures,
            {"audio stop Output -> -5", "sleep 50", "audio start Input", "serial dtr 0", "serial rts 0",
             "start_timer 3 50"}}),
       "receiving", "hi", false},
      {"RX while receiving is ignored", "receiving", nullptr, kCmdRx, {}, "receiving", "hi", true},
      {"Pause while transmitting", "transmitting", nullptr, kCmdPause,
       cat({kPausePictures,
            {"audio stop Input -> -5", "audio stop Output", "serial dtr 0", "serial rts 0", "stop_timer 3"}}),
       "paused", framed, false},
      {"Pause while receiving", "receiving", nullptr, kCmdPause,
       cat({kPausePictures,
            {"audio stop Input", "audio stop Output -> -5", "serial dtr 0", "serial rts 0", "stop_timer 3"}}),
       "paused", "hi", false},
      {"Pause while paused is ignored", "paused", nullptr, kCmdPause, {}, "paused", "hi", true},
  };
  // Each case gets a fresh bench, types "hi" and reaches its start state through real commands
  // before its setup runs. cqCalling is set and the journal reset only afterwards, so only the
  // command under test is compared.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Bench b;
    b.type("hi");
    if (c.from == "transmitting") b.s.command(kCmdTx);
    if (c.from == "paused") b.s.command(kCmdPause);
    ASSERT_EQ(b.state(), c.from);
    if (c.setup) c.setup(b);
    b.s.callMode.cqCalling = true;
    b.reset_journal();
    b.s.command(c.command);
    EXPECT_EQ(b.finish(), c.effects);
    EXPECT_EQ(b.state(), c.after);
    EXPECT_EQ(b.s.transmit_text(), c.queue);
    EXPECT_EQ(b.ui.text(Pane::Transmit), c.queue) << "the pane mirrors the queue";
    // cqCalling is cleared by an RX or Pause that acts, and left alone by a TX or an ignored
    // command.
    EXPECT_EQ(b.s.callMode.cqCalling.load(), c.cqCalling);
    // Exactly one stream runs while receiving or transmitting, none while paused.
    EXPECT_EQ(b.audio.is_running(Stream::Input), c.after == "receiving");
    EXPECT_EQ(b.audio.is_running(Stream::Output), c.after == "transmitting");
  }
}

TEST(Switching, HeaderAndTrailerForEachCallModeState) {
  struct Case {
    const char* name;
    bool callModeOn, active;
    std::string pane;
    std::string queue;
  };
  const std::string check = call_check_text("G4ABC");
  // Off, or on but asleep, frames with "\n ". Only active call mode puts the check text after the
  // colon and ends with "  \b  ".
  const std::vector<Case> cases = {
      {"off, empty pane", false, false, "", " \nG4ABC:\n "},
      {"off", false, false, "hello", " \nG4ABC:hello\n "},
      {"on, asleep", true, false, "hello", " \nG4ABC:hello\n "},
      {"active, empty pane", true, true, "", " \nG4ABC:" + check + "  \b  "},
      {"active", true, true, "g3xyz?", " \nG4ABC:" + check + "g3xyz?  \b  "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Bench b;
    b.s.callMode.callModeOn = c.callModeOn;
    b.s.callMode.active = c.active;
    b.s.callMode.ownCheck = 0;
    b.type(c.pane);
    b.s.command(kCmdTx);
    b.s.command(kCmdTx);  // a second TX adds nothing
    b.finish();
    EXPECT_EQ(b.s.transmit_text(), c.queue);
    EXPECT_EQ(b.ui.text(Pane::Transmit), c.queue);
    // ownCheck becomes the callsign's check only when active; otherwise it keeps the 0 set before.
    EXPECT_EQ(b.s.callMode.ownCheck, c.active ? call_check("G4ABC") : 0);
  }
  // A check of 0x0a is written as "0a" straight after the colon.
  EXPECT_EQ(transmit_header("AB", true, 0x0a), " \nAB:0a");
}

// Without a sound card and without a serial port the commands still switch
// state, pictures and queue.
TEST(Switching, NoAudioDeviceAndNoPort) {
  // No sound card, and a closed port: the journal gets no audio or serial lines, but the 50 ms
  // wait before receiving still happens.
  Bench b(false);
  b.line.close();
  b.reset_journal();
  b.type("x");
  b.s.command(kCmdTx);
  b.s.command(kCmdPause);
  b.s.command(kCmdRx);
  // The trailer lands at 9 because " \nG4ABC:x" is nine characters.
  const Lines want = cat({kTxEffects,
                          {"edit 0 0 ' \\nG4ABC:'", "edit 9 0 '\\n '", "focus", "stop_timer 3"},
                          kPausePictures,
                          {"stop_timer 3"},
                          kRxPictures,
                          {"sleep 50", "start_timer 3 50"}});
  EXPECT_EQ(b.finish(), want);
  EXPECT_EQ(b.state(), "receiving");
}

// A whole transmission on the simulated sound card: the generator takes the
// framed text, clicks RX when the queue runs empty, and the receive command
// brings the receiver back.
TEST(Switching, TransmissionRunsToItsEndAndEscLeavesTheRestInThePane) {
  Bench b;
  b.type("hello");
  b.s.command(kCmdTx);
  // Two floats per frame for 64 frames.
  std::vector<float> buf(2 * 64);
  // Stop after three characters went out (Esc while transmitting).
  const std::string framed = " \nG4ABC:hello\n ";
  // Runs the output until the queue is three characters shorter than the framed text, bounded at
  // 2000 runs so a stuck generator cannot hang the test.
  for (int i = 0; i < 2000 && b.s.transmit_text().size() > framed.size() - 3; ++i)
    ASSERT_TRUE(b.audio.run_output(buf.data(), 64));
  // RX here stands for Esc while transmitting: the untaken text stays in both queue and pane.
  b.s.command(kCmdRx);
  b.finish();
  EXPECT_EQ(b.s.transmit_text(), framed.substr(3));
  EXPECT_EQ(b.ui.text(Pane::Transmit), framed.substr(3));
  EXPECT_FALSE(b.audio.run_output(buf.data(), 64)) << "the generator stopped";
  // A new TX frames the rest again.
  b.s.command(kCmdTx);
  // The leftover "G4ABC:hello\n " keeps its old trailer, and the new header and trailer wrap it
  // once more.
  const std::string again = " \nG4ABC:" + framed.substr(3) + "\n ";
  EXPECT_EQ(b.s.transmit_text(), again);
  // Now to the end: the generator asks for RX once the queue is empty.
  std::optional<int> click;
  // Runs until the generator posts an RX click, at most 20000 runs. finish delivers window
  // requests each round before the click is checked.
  for (int i = 0; i < 20000 && !click; ++i) {
    ASSERT_TRUE(b.audio.run_output(buf.data(), 64));
    b.finish();
    click = b.s.ui().take_click();
  }
  ASSERT_EQ(click, kCmdRx);
  // The click is carried out as a command, as the window would do.
  b.s.command(*click);
  b.finish();
  EXPECT_EQ(b.state(), "receiving");
  EXPECT_TRUE(b.s.transmit_text().empty());
  EXPECT_TRUE(b.ui.text(Pane::Transmit).empty());
  // The receive pane echoes every character taken: the three from the first transmission, then the
  // whole second framing.
  EXPECT_EQ(b.ui.text(Pane::Receive), framed.substr(0, 3) + again) << "every character taken was echoed";
  EXPECT_TRUE(b.audio.is_running(Stream::Input));
  // Back in receive, both port lines are dropped again.
  EXPECT_FALSE(b.line.memory.dtr);
  EXPECT_FALSE(b.line.memory.rts);
}

}  // namespace
}  // namespace quorvel
