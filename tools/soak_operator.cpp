/*
 * Plays the operators of the soak by applying scenario steps (typing, keys, commands, heard-list
 * picks) to the simulated band. Each tick first looks after the stations: due speed and wake
 * fixups, replies stranded in the TransmitPane, stopped beacons. Then, once the next action time
 * has come and the band is quiet or has stayed busy for 300 s, it takes one action from a shuffled
 * deck. The deck holds each Action once per round. File sentences are recorded in sent_ for the
 * soak to collect, and all choices come from one generator seeded from the soak seed.
 */
#include "tools/soak_operator.h"

#include <algorithm>

#include "common/commands.h"

namespace quorvel {

namespace {

// phrase() adds " nr" and a rising serial, so every phrase of a run differs.
constexpr const char* kPhrases[] = {
    "good morning, rig 50 w into a dipole", "name is al, qth near the coast, wx sunny",
    "tnx for the report, 73 and good dx",   "band is open to the east this hour",
    "testing the new antenna, pse qsl",     "running 6 baud on 40 m, 73",
};

// The stations whose operators may send them to Sleep: the beacon stations
// keep sending.
constexpr std::size_t kSleepers = 3;

}  // namespace

// paneSince_ holds one entry per station, -1 meaning no stranded text is being timed.
SoakOperator::SoakOperator(SimulatedBand& band, std::uint64_t seed)
    : band_(band), rng_(seed ^ 0x5eedf00dULL), paneSince_(band.members().size(), -1) {}

std::int64_t SoakOperator::now_ms() { return band_.clock().now_ms(); }

const std::string& SoakOperator::call(std::size_t i) { return band_.members()[i]->config.callsign; }

// Every action becomes a step at the band's current time, addressed by station name.
void SoakOperator::step(std::size_t i, ScenarioStep::Kind kind, const std::string& text, int number) {
  ScenarioStep s;
  s.at = band_.now();
  s.station = band_.members()[i]->config.name;
  s.kind = kind;
  s.text = text;
  s.number = number;
  band_.apply_step(s);
}

void SoakOperator::command(std::size_t i, int id) { step(i, ScenarioStep::Kind::Command, {}, id); }

// The operator types the text and presses Enter.
void SoakOperator::send(std::size_t i, const std::string& text) {
  step(i, ScenarioStep::Kind::Type, text);
  step(i, ScenarioStep::Kind::Key, "Enter");
}

std::string SoakOperator::phrase() {
  // E.g. a sixth phrase ends in " nr6"; serial_ also feeds file_name.
  return kPhrases[rng_() % std::size(kPhrases)] + std::string(" nr") + std::to_string(++serial_);
}

// Draws until the index differs from both exclusions; SIZE_MAX as excludeB excludes nothing more.
// With two exclusions at least three stations are needed for the loop to end.
std::size_t SoakOperator::pick(std::size_t excludeA, std::size_t excludeB) {
  const std::size_t n = band_.members().size();
  for (;;) {
    const std::size_t i = rng_() % n;
    if (i != excludeA && i != excludeB) return i;
  }
}

// The last two stations beacon; each first gets its interval command, then Sound.
void SoakOperator::start_beacons() {
  const std::size_t n = band_.members().size();
  if (n < 2) return;
  command(n - 2, kCmdSound10);
  command(n - 2, kCmdSound);
  command(n - 1, kCmdSound30);
  command(n - 1, kCmdSound);
}

bool SoakOperator::idle(std::size_t i) {
  StationDriver& d = *band_.members()[i]->driver;
  const StationStatus st = d.status();
  return st.link == LinkState::Receiving && !d.timer(Timer::Reply).running && d.transmit_text().empty();
}

// Nobody transmits, no reply waits and every station hears a clear channel.
bool SoakOperator::quiet() {
  for (std::size_t i = 0; i < band_.members().size(); ++i) {
    if (!idle(i)) return false;
    const StationStatus st = band_.members()[i]->driver->status();
    if (st.signalLevel <= st.squelchLevel) return false;
  }
  return true;
}

void SoakOperator::look_after_stations() {
  const std::int64_t now = now_ms();
  auto& members = band_.members();
  // Speeds changed by a request and stations sent to Sleep come back by
  // hand when their wake-up went unheard.
  for (std::size_t k = 0; k < fixups_.size();) {
    Fixup& f = fixups_[k];
    if (f.dueMs > now || !idle(f.station)) {
      ++k;
      continue;
    }
    StationDriver& d = *members[f.station]->driver;
    if (f.kind == Fixup::Kind::RestoreSpeed && d.status().speedFactor != 1.0f) command(f.station, kCmdSpeed6);
    if (f.kind == Fixup::Kind::Wake && !d.status().active) command(f.station, kCmdCallMode);
    fixups_.erase(fixups_.begin() + static_cast<std::ptrdiff_t>(k));
  }
  for (std::size_t i = 0; i < members.size(); ++i) {
    StationDriver& d = *members[i]->driver;
    const StationStatus st = d.status();
    // A reply the station could not start stays in the TransmitPane; the
    // operator sends it by hand after a while.
    const bool stranded =
        st.link == LinkState::Receiving && !d.timer(Timer::Reply).running && !d.transmit_text().empty();
    if (!stranded) {
      paneSince_[i] = -1;
    } else if (paneSince_[i] < 0) {
      paneSince_[i] = now;
    } else if (now - paneSince_[i] > 20000 && st.signalLevel > st.squelchLevel) {
      step(i, ScenarioStep::Kind::Key, "Enter");
      paneSince_[i] = now;
    }
    // A beacon station whose beacon stopped gets it back.
    if (i + 2 >= members.size() && st.active && !st.soundOn && st.link == LinkState::Receiving) command(i, kCmdSound);
  }
}

void SoakOperator::tick() {
  look_after_stations();
  const std::int64_t now = now_ms();
  // nextActionMs_ starts at 20000, so no action comes before 20 s of virtual time.
  if (now < nextActionMs_) return;
  if (!quiet()) {
    // A band that never falls quiet (a stuck station) does not stop the
    // operators for ever.
    if (busySinceMs_ < 0) busySinceMs_ = now;
    if (now - busySinceMs_ < 300000) return;
  }
  busySinceMs_ = -1;
  act();
  // The next action comes 30 000 to 59 999 ms later.
  nextActionMs_ = now + 30000 + static_cast<std::int64_t>(rng_() % 30000);
}

void SoakOperator::act() {
  if (deck_.empty()) {
    for (int a = 0; a < static_cast<int>(Action::Count); ++a) deck_.push_back(static_cast<Action>(a));
    std::shuffle(deck_.begin(), deck_.end(), rng_);
  }
  const Action a = deck_.back();
  deck_.pop_back();
  auto& members = band_.members();
  // The sender must be Active to frame its sentence.
  std::size_t from = 0;
  // After 20 inactive draws the last one is used anyway.
  for (int tries = 0; tries < 20; ++tries) {
    from = rng_() % members.size();
    if (members[from]->driver->status().active) break;
  }
  std::size_t to = pick(from);
  if (a == Action::WakeUp) {
    // The wake-up target is one of the first kSleepers stations, moved on if it is the sender:
    // sender 2 and target 2 give target 0.
    to = rng_() % kSleepers;
    if (to == from) to = (to + 1) % kSleepers;
  }
  act(a, from, to, pick(from, to));
  ++actions_;
}

void SoakOperator::act(Action a, std::size_t from, std::size_t to, std::size_t third) {
  const std::string& t = call(to);
  const std::int64_t now = now_ms();
  const std::size_t n = band_.members().size();
  // Read after phrase() increments serial_: a text ending "nr7" is stored as "[soak1]". Each stem
  // cycles through three names, so files collect several records.
  auto file_name = [&](const char* stem) { return "[" + std::string(stem) + std::to_string(serial_ % 3) + "]"; };
  switch (a) {
    case Action::Chat: send(from, t + " " + phrase()); break;
    case Action::Report: send(from, t + "?"); break;
    case Action::Slower:
      send(from, t + "<");
      // The target's speed is restored by hand 120 s later if the request left it changed.
      fixups_.push_back({now + 120000, to, Fixup::Kind::RestoreSpeed});
      break;
    case Action::Faster: send(from, t + ">"); break;
    case Action::Version: send(from, t + "^"); break;
    case Action::Location: send(from, t + "@"); break;
    case Action::Message: send(from, t + "&"); break;
    case Action::Relay: send(from, t + "!" + call(third) + " relayed " + phrase()); break;
    case Action::DelayedRelay: send(from, t + "~" + call(third) + " late relay " + phrase()); break;
    case Action::Alert: send(from, t + "|alert " + phrase()); break;
    case Action::WakeUp:
      // The target is sent to Sleep first, so the wake-up has something to undo; a Wake fixup
      // follows after 180 s.
      if (band_.members()[to]->driver->status().active) command(to, kCmdCallMode);  // to Sleep
      send(from, t + "* wake up " + phrase());
      fixups_.push_back({now + 180000, to, Fixup::Kind::Wake});
      break;
    case Action::File: {
      const std::string text = "m" + phrase();
      const std::string name = file_name("soak");
      send(from, t + "#" + name + text);
      sent_.push_back({to, name, text});
      break;
    }
    case Action::AllFile: {
      const std::string text = "m" + phrase();
      send(from, "allcall#[bulletin]" + text);
      // Every station but the sender is expected to store the bulletin.
      for (std::size_t i = 0; i < n; ++i)
        if (i != from) sent_.push_back({i, "[bulletin]", text});
      break;
    }
    case Action::AllChat: send(from, "allcall " + phrase()); break;
    case Action::Cq: command(from, kCmdCq); break;
    case Action::QtcButton:
    case Action::QthButton:
      // The callsign is typed first, so the QTC or QTH text goes to that station.
      step(from, ScenarioStep::Kind::Type, t);
      command(from, a == Action::QtcButton ? kCmdQtc : kCmdQth);
      step(from, ScenarioStep::Kind::Key, "Enter");
      break;
    case Action::HeardPick: {
      const std::vector<std::string> heard = band_.members()[from]->driver->heard_list();
      // With fewer than two heard entries a report request is sent instead; otherwise the pick
      // never takes the first entry.
      if (heard.size() < 2) {
        send(from, t + "?");
        break;
      }
      step(from, ScenarioStep::Kind::SelectHeard, heard[1 + rng_() % (heard.size() - 1)]);
      step(from, ScenarioStep::Kind::Type, "^");
      step(from, ScenarioStep::Kind::Key, "Enter");
      break;
    }
    case Action::RelayFile: {
      const std::string text = "m" + phrase();
      const std::string name = file_name("relay");
      send(from, t + "!" + call(third) + "#" + name + text);
      // A relayed file is expected at the third station, not at the relay it passes through.
      sent_.push_back({third, name, text});
      break;
    }
    case Action::Count: break;
  }
}

}  // namespace quorvel
