// The received-character stream into CallMode. The input is a little
// program: each step either feeds raw bytes or builds something a station
// on the air would send (a header with a matching or a wrong check code, an
// addressed trigger, a bracketed file name, a whole file sentence, the end
// mark), closes or opens the squelch, lets the window timers run, empties
// the transmit queue as a transmission would, closes an ALERT dialog or
// clicks a CallMode command. Random text with valid headers mixed in reaches
// dispatch, file storage and replies.
//
// Every run has a fresh working folder inside a fresh parent folder, and the
// process works in a folder of its own: afterwards nothing may exist beside
// the working folder nor in the process's folder, and the working folder may
// hold only plain files of the names the station writes.
#include <unistd.h>

#include <array>
#include <filesystem>
#include <string>
#include <string_view>

#include "callmode/callmode.h"
#include "callmode/crc8.h"
#include "common/clock.h"
#include "common/commands.h"
#include "station/driver.h"
#include "station/headless_ui.h"
#include "station/station.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

namespace fs = std::filesystem;
using namespace quorvel;

constexpr int kOpen = 100;
constexpr int kClosed = 500;

const std::array<std::string_view, 6> kCalls = {"b1", "a1", "k9xyz", "allcall", "cqcqcq", "dl0abc/p"};
constexpr std::string_view kTriggers = "*><?^@&!~|#";

std::string header(std::string_view call, bool goodCheck) {
  std::string check = call_check_text(std::string(call));
  if (!goodCheck) check[1] = check[1] == '0' ? '1' : '0';
  return " \n" + std::string(call) + ":" + check;
}

std::string callsign(fuzz::Bytes& in) {
  const std::uint8_t pick = in.next();
  if (pick < 0xF0) return std::string(kCalls[pick % kCalls.size()]);
  return std::string(in.take(1 + in.next() % 12));  // any bytes at all
}

bool allowed_name(const std::string& name) {
  if (name == "Heardlog.txt" || name == "QUORVEv022_setup.txt") return true;
  if (name.rfind("Heardlog_", 0) == 0) return name.size() > 13 && name.ends_with(".txt");
  // A received message file: "[name].txt".
  return name.size() >= 6 && name.front() == '[' && name.ends_with("].txt");
}

void check_folders(const fs::path& base, const fs::path& parent, const fs::path& work) {
  for (const auto& e : fs::directory_iterator(base)) FUZZ_CHECK(e.path() == parent);
  for (const auto& e : fs::directory_iterator(parent)) FUZZ_CHECK(e.path() == work);
  for (const auto& e : fs::directory_iterator(work)) {
    FUZZ_CHECK(e.is_regular_file() && !e.is_symlink());
    FUZZ_CHECK(allowed_name(e.path().filename().string()));
  }
}

void run(fuzz::Bytes& in, const fs::path& work) {
  VirtualClock clock{LocalTime{2026, 3, 7, 9, 5, 0}, 1'772'874'300};
  HeadlessUi ui;
  StationDriver driver(StationPorts{.clock = &clock, .folder = work}, ui);
  Station& s = driver.station_internals();
  driver.hold_posted_clicks(true);
  const std::string own = callsign(in);
  {
    std::lock_guard lock(s.mutex);
    s.setup.profile.callsign = own;
    s.setup.profile.qtcMessage = "QTC text";
    s.setup.profile.qthMessage = "QTH text";
  }
  s.callMode.ownCheck = call_check(own);
  s.receiver.SquelchLevel = 425;
  s.receiver.SignalLevel = kOpen;
  s.receiver.SnrReading = 21.7f;
  driver.command(kCmdCallModeOnOff);
  if (in.next() & 1) driver.command(kCmdCallMode);  // Sleep
  driver.pump();

  auto feed = [&](std::string_view text) {
    for (unsigned char c : text)
      if (c != 0) on_received_char(s, c);  // the receiver never hands on a NUL
  };
  std::int64_t now = 0;
  for (int steps = 0; !in.empty() && steps < 200; ++steps) {
    switch (in.next() % 14) {
      case 0: feed(in.take(in.next() % 64)); break;
      case 1: feed(header(callsign(in), true)); break;
      case 2: feed(header(callsign(in), false)); break;
      case 3: {  // an addressed trigger with text after it
        const std::string to = in.next() & 1 ? own : callsign(in);
        feed(" " + to + kTriggers[in.next() % kTriggers.size()]);
        feed(in.take(in.next() % 32));
        break;
      }
      case 4: feed("[" + std::string(in.take(in.next() % 24)) + "]"); break;
      case 5: feed("  \b  "); break;
      case 6: s.receiver.SignalLevel = in.next() & 1 ? kClosed : kOpen; break;
      case 7: {  // the window carries out clicks and timers
        while (auto c = driver.take_posted_click()) driver.command(*c);
        now += 100 * (1 + in.next());
        while (driver.fire_next_timer(now)) {
        }
        clock.set_ms(now);
        break;
      }
      case 8: driver.alert_closed(in.next() % 8); break;
      case 9: {
        static constexpr int kCommands[] = {
            kCmdCallMode, kCmdMsgRx, kCmdHeardLogRename, kCmdHeardLogOpen, kCmdCq, kCmdSound,
            kCmdQtc,      kCmdQth,   kCmdCqPrint,        kCmdRx,           kCmdTx, kCmdPause,
            kCmdSpeed2,   kCmdSpeed6};
        driver.command(kCommands[in.next() % std::size(kCommands)]);
        break;
      }
      case 10: end_sentence(s); break;
      case 11: driver.select_heard(in.take(in.next() % 12)); break;
      case 12: s.transmit_edit(0, 1 << 30, ""); break;  // the queued text went out
      case 13: {                                        // a whole file sentence, to this station or to all
        const bool all = in.next() & 1;
        std::string sentence = header(callsign(in), true) + " " + (all ? std::string("allcall") : own) + "#[";
        sentence += in.take(in.next() % 24);
        sentence += "]";
        sentence += in.take(in.next() % 48);
        feed(sentence + "  \b  ");
        break;
      }
    }
    driver.pump();
    // Keep the transmit queue short: the band would send it.
    if (s.transmit_text().size() > 4096) s.transmit_edit(0, 1 << 30, "");
  }
  for (const auto& line : driver.heard_list()) FUZZ_CHECK(line.size() < 200);
  FUZZ_CHECK(driver.heard_list().size() <= 11);
  driver.shutdown();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The process's own folder, its working directory from the first run on.
  static fuzz::ScratchFolder* base = [] {
    auto* b = new fuzz::ScratchFolder("quorvel_fuzz_cm");
    if (::chdir(b->path().c_str()) != 0) fuzz::fail("chdir", __FILE__, __LINE__);
    return b;
  }();
  const fs::path parent = base->path() / "run";
  const fs::path work = parent / "work";
  fs::create_directories(work);
  fuzz::Bytes in(data, size);
  run(in, work);
  check_folders(base->path(), parent, work);
  std::error_code ec;
  fs::remove_all(parent, ec);
  return 0;
}
