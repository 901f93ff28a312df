/*
 * Runs five CallMode stations on a simulated band for a stretch of virtual time and checks at each
 * period end that what they stored matches what they showed. The Soak object wires each station's
 * decoded-character observer and window requests into a per-station Watch, then advances the band
 * slice by slice, letting the SoakOperator act after each slice. At a period end check() collects
 * the operator's sent file sentences and compares the heard log and message files with the Watch
 * contents. It reads only the bytes appended since the last check, then clears the simulated
 * window and tallies band events into the totals.
 */
#include "tools/soak.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>

#include "callmode/crc8.h"
#include "common/commands.h"
#include "tools/soak_operator.h"

namespace quorvel {

namespace fs = std::filesystem;

namespace {

// Paired by index: station kNames[i] gets callsign kCalls[i].
constexpr const char* kNames[] = {"A", "B", "C", "D", "E"};
constexpr const char* kCalls[] = {"g4abc", "k1xyz", "dl2qrv", "ve3mno", "ja1tst"};
// Only the first 40 failures are kept; later ones are dropped while counting goes on.
constexpr std::size_t kFailuresKept = 40;

// What one station was seen to accept and store, not yet checked against
// its files.
struct Watch {
  // Trimmed by on_decoded, so only a recent tail is held.
  std::string decoded;                                      // the last decoded characters
  // Each entry starts with "\n" and ends in "snr=,"; check_log clears the list after every check.
  std::vector<std::string> expectedLog;                     // records without their SNR number and ",dB"
  std::uintmax_t logChecked = 0;                            // bytes of the heard log already checked
  std::vector<std::pair<std::string, std::string>> stored;  // name, message, as the RX File pane showed them
  std::map<std::string, std::uintmax_t> fileChecked;        // message file, bytes checked
  // A multiset, so the same name and text sent twice must arrive twice to count twice.
  std::multiset<std::string> awaited;                       // "name|text" of messages sent to it
};

// `user` is the station's Watch registered in the constructor. Once the text passes 64 characters
// only the last 32 are kept, e.g. 65 characters lose the first 33.
void on_decoded(void* user, int c) {
  auto* w = static_cast<Watch*>(user);
  w->decoded.push_back(static_cast<char>(c));
  if (w->decoded.size() > 64) w->decoded.erase(0, w->decoded.size() - 32);
}

// Zero-pads to two digits: 7 gives "07".
std::string two(int v) {
  char b[16];
  std::snprintf(b, sizeof b, "%02d", v);
  return b;
}

// Returns the file's bytes from `offset` to its end, or an empty string when it cannot be opened.
std::string read_from(const fs::path& p, std::uintmax_t offset) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return {};
  in.seekg(static_cast<std::streamoff>(offset));
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// A message name the station stores under: brackets around it, fitting the
// file name, nothing that leaves the folder, no control characters.
bool storable(const std::string& name) {
  // With ".txt" added the file name stays within 256 bytes: a 251-character name passes (251 + 5 =
  // 256), 252 does not.
  if (name.size() < 2 || name.front() != '[' || name.back() != ']' || name.size() + 5 > 256) return false;
  for (unsigned char b : name)
    if (b == '/' || b == '\\' || b == ':' || b < 32 || b == 127) return false;
  return true;
}

class Soak {
 public:
  // Members are built in declaration order, so band_ exists before operator_ takes a reference to
  // it.
  Soak(const SoakOptions& o, const fs::path& root) : options_(o), band_(scenario(o), root), operator_(band_, o.seed) {
    watches_.resize(band_.members().size());
    for (std::size_t i = 0; i < band_.members().size(); ++i) {
      auto& m = *band_.members()[i];
      Watch& w = watches_[i];
      m.driver->set_char_observer(on_decoded, &w);
      // The callback captures `this`; the band it belongs to is a member, so it never outlives the
      // Soak.
      m.onRequest = [this, i](const HeadlessUi::Request& r) { seen(i, r); };
      callsigns_.insert(m.config.callsign);
    }
    // Beacons start only after every station's observers are wired, so their first headers are
    // watched.
    operator_.start_beacons();
  }

  // Periods end at multiples of the period length, and the last one is cut short at the total: 1.5
  // hours with 60-minute periods check at 3600 s and 5400 s. The 1e-9 slack keeps floating-point
  // error from adding an empty period or slice.
  SoakResult run(const std::function<void(const SoakPeriod&)>& onPeriod) {
    const auto wallStart = std::chrono::steady_clock::now();
    const double periodSeconds = options_.periodMinutes * 60.0;
    const double total = options_.hours * 3600.0;
    // 0.96 s of virtual time per slice; the operator ticks after each one.
    constexpr double kSlice = 64.0 * 180 / 12000.0;
    double periodEnd = 0.0;
    while (periodEnd < total - 1e-9) {
      periodEnd = std::min(total, periodEnd + periodSeconds);
      while (band_.now() < periodEnd - 1e-9) {
        // A stop returns before the period's check, so a partial period never appears in
        // `periods`.
        if (options_.stop && *options_.stop) {
          result_.stopped = true;
          return result_;
        }
        // The final slice of a period is shortened so band time lands on periodEnd.
        band_.advance(std::min(kSlice, periodEnd - band_.now()));
        operator_.tick();
      }
      check();
      SoakPeriod p;
      p.hours = band_.now() / 3600.0;
      p.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
      p.rssKb = resident_kb();
      p.totals = result_.totals;
      result_.periods.push_back(p);
      if (onPeriod) onPeriod(p);
    }
    return result_;
  }

 private:
  // Channel settings come from the options; every station runs CallMode with QTC and QTH texts
  // built from its own callsign.
  static Scenario scenario(const SoakOptions& o) {
    Scenario sc;
    sc.startTime = "2026-03-14T00:00:00";
    sc.year = 2026, sc.month = 3, sc.day = 14, sc.hour = 0, sc.minute = 0, sc.second = 0;
    sc.duration = o.hours * 3600.0;
    sc.channel.snrDb = o.snrDb;
    sc.channel.fading = o.fading;
    sc.channel.seed = o.seed;
    for (std::size_t i = 0; i < std::size(kNames); ++i) {
      ScenarioStation s;
      s.name = kNames[i];
      s.callsign = kCalls[i];
      s.callmode = true;
      s.qtc = std::string("qtc from ") + kCalls[i] + ": all well here";
      s.qth = std::string("qth of ") + kCalls[i] + ": locator jo" + std::to_string(30 + i);
      sc.stations.push_back(s);
    }
    return sc;
  }

  void fail(const std::string& what) {
    if (result_.failures.size() < kFailuresKept) result_.failures.push_back(what);
  }

  // A prefix such as "1.2500 h, A: " giving virtual hours and the station name.
  std::string where(std::size_t i) {
    char b[32];
    std::snprintf(b, sizeof b, "%.4f h, ", band_.now() / 3600.0);
    return b + band_.members()[i]->config.name + ": ";
  }

  // Every request a station's window received.
  void seen(std::size_t i, const HeadlessUi::Request& r) {
    Watch& w = watches_[i];
    if (r.kind == UiRequest::ShowPicture && r.a == kCmdCallMode && r.b == static_cast<int>(Picture::SelcalGreen)) {
      // A header was just accepted: its last character, the second check
      // digit, was the last one decoded.
      const std::string& d = w.decoded;
      // The decoded tail must read "\nCALL:dd", with the colon three characters from the end and
      // the callsign at most 19 characters long (colon - lf > 20 fails).
      const std::size_t colon = d.size() >= 3 ? d.size() - 3 : std::string::npos;
      const std::size_t lf = colon == std::string::npos ? colon : d.rfind('\n', colon);
      if (colon == std::string::npos || d[colon] != ':' || lf == std::string::npos || colon - lf > 20) {
        fail(where(i) + "a header accepted without one in the decoded text");
        return;
      }
      const std::string call = d.substr(lf + 1, colon - lf - 1);
      // The two characters after the colon must equal call_check_text of the callsign.
      if (call_check_text(call) != d.substr(colon + 1)) {
        fail(where(i) + "a header accepted with a wrong check: " + call + ":" + d.substr(colon + 1));
        return;
      }
      // The record uses the local minute of acceptance; its SNR value cannot be predicted, so
      // check_log matches it separately.
      const LocalTime t = band_.clock().local_time();
      w.expectedLog.push_back("\n" + call + ", " + two(t.day) + "/" + two(t.month) + "/" + std::to_string(t.year) +
                              ", " + two(t.hour) + ":" + two(t.minute) + ", snr=,");
    } else if (r.kind == UiRequest::PaneAppend && r.a == static_cast<int>(Pane::RxFile)) {
      std::string shown = r.text;
      if (!shown.empty() && shown.back() == '\n') shown.pop_back();
      // The name runs up to the first ']' within 256 characters; the rest of the line is the
      // message text.
      const std::size_t close = shown.substr(0, 256).find(']');
      if (close == std::string::npos) return;
      const std::string name = shown.substr(0, close + 1);
      if (storable(name)) w.stored.emplace_back(name, shown.substr(close + 1));
    }
  }

  // take_sent runs first, so messages sent this period are awaited before check_messages matches
  // them; tidy runs after both checks have read the window's state.
  void check() {
    for (const SentMessage& s : operator_.take_sent()) {
      watches_[s.station].awaited.insert(s.name + "|" + s.text);
      ++result_.totals.messagesSent;
    }
    for (std::size_t i = 0; i < band_.members().size(); ++i) {
      check_log(i);
      check_messages(i);
      tidy(i);
    }
    result_.totals.actions = operator_.actions();
    for (const BandEvent& e : band_.take_events()) {
      if (e.kind == "tx_start") ++result_.totals.transmissions;
      if (e.kind == "reply_queued") ++result_.totals.repliesQueued;
      if (e.kind == "reply_given_up") ++result_.totals.repliesGivenUp;
      if (e.kind == "alert_opened") ++result_.totals.alerts;
    }
  }

  // The heard log holds exactly one record per accepted header, in order.
  void check_log(std::size_t i) {
    Watch& w = watches_[i];
    const fs::path path = band_.members()[i]->folder / "Heardlog.txt";
    const std::string added = read_from(path, w.logChecked);
    std::size_t pos = 0;
    std::size_t k = 0;
    for (; k < w.expectedLog.size(); ++k) {
      const std::string& e = w.expectedLog[k];
      if (added.compare(pos, e.size(), e) != 0) break;
      std::size_t p = pos + e.size();
      if (p < added.size() && added[p] == '-') ++p;
      const std::size_t digits = p;
      while (p < added.size() && added[p] >= '0' && added[p] <= '9') ++p;
      if (p == digits || added.compare(p, 3, ",dB") != 0) break;
      // The callsign lies between the leading "\n" and the first comma.
      const std::string call = e.substr(1, e.find(',') - 1);
      if (!callsigns_.count(call)) ++result_.totals.foreignRecords;
      pos = p + 3;
    }
    // Any mismatch or trailing bytes produce one failure. logChecked still advances past
    // everything read, and the expectations are cleared, so the next period starts afresh.
    if (k != w.expectedLog.size() || pos != added.size())
      fail(where(i) + "heard log: " + std::to_string(w.expectedLog.size()) +
           " headers accepted, the log differs at record " + std::to_string(k + 1) + ": \"" + added.substr(pos, 60) +
           "\"");
    result_.totals.logRecords += k;
    w.logChecked += added.size();
    w.expectedLog.clear();
  }

  // Every stored message is in its file once, in order, and nothing else is.
  void check_messages(std::size_t i) {
    Watch& w = watches_[i];
    const fs::path folder = band_.members()[i]->folder;
    std::map<std::string, std::vector<std::string>> expected;
    for (const auto& [name, text] : w.stored) {
      expected[name + ".txt"].push_back(text);
      // What arrives ends with the two spaces of the sender's postamble.
      const std::size_t end = text.find_last_not_of(' ');
      // Trailing spaces are stripped before matching the sent text; a text of only spaces matches
      // as empty.
      auto it = w.awaited.find(name + "|" + text.substr(0, end == std::string::npos ? 0 : end + 1));
      if (it != w.awaited.end()) {
        ++result_.totals.messagesIntact;
        w.awaited.erase(it);
      }
    }
    std::set<std::string> files;
    for (const auto& entry : fs::directory_iterator(folder)) {
      const std::string f = entry.path().filename().string();
      if (!f.empty() && f[0] == '[') files.insert(f);
    }
    for (const auto& [f, texts] : expected)
      if (!files.count(f)) fail(where(i) + "stored message file missing: " + f);
    for (const std::string& f : files) {
      // A file seen for the first time has offset 0 through the map's default.
      const std::string added = read_from(folder / f, w.fileChecked[f]);
      const auto it = expected.find(f);
      const std::vector<std::string> none;
      const std::vector<std::string>& texts = it == expected.end() ? none : it->second;
      std::size_t pos = 0, k = 0;
      for (; k < texts.size(); ++k) {
        if (added.compare(pos, texts[k].size(), texts[k]) != 0) break;
        std::size_t p = pos + texts[k].size();
        // Each record must end in CRLF or LF, and records must appear in the order they were
        // shown.
        if (added.compare(p, 2, "\r\n") == 0)
          p += 2;
        else if (added.compare(p, 1, "\n") == 0)
          p += 1;
        else
          break;
        pos = p;
      }
      if (k != texts.size() || pos != added.size())
        fail(where(i) + f + ": " + std::to_string(texts.size()) + " messages shown, the file differs at record " +
             std::to_string(k + 1) + ": \"" + added.substr(pos, 60) + "\"");
      result_.totals.messagesStored += k;
      w.fileChecked[f] += added.size();
    }
    w.stored.clear();
    // Messages never shown within a day are lost on the air, not awaited.
    if (w.awaited.size() > 200) w.awaited.clear();
  }

  // What the simulated window keeps for a scenario's outcome is forgotten
  // after every period, so that only the stations' own memory remains.
  void tidy(std::size_t i) {
    auto& m = *band_.members()[i];
    for (Pane p : {Pane::Receive, Pane::Monitor, Pane::RxFile}) {
      m.ui.paneText[p].clear();
      m.ui.paneRuns[p].clear();
    }
    m.ui.documentsOpened.clear();
    m.ui.messageBoxes.clear();
    m.ui.alertsOpen.clear();
    for (const Transmission& t : m.transmissions) result_.totals.charsSent += t.text.size();
    const bool ongoing = !m.transmissions.empty() && m.transmissions.back().end < 0;
    Transmission last = ongoing ? m.transmissions.back() : Transmission{};
    m.transmissions.clear();
    if (ongoing) {
      result_.totals.charsSent -= last.text.size();
      m.transmissions.push_back(last);
    }
  }

  SoakOptions options_;
  SimulatedBand band_;
  SoakOperator operator_;
  std::vector<Watch> watches_;
  std::set<std::string> callsigns_;
  SoakResult result_;
};

}  // namespace

// Reads the kB number after "VmRSS:" in /proc/self/status; returns 0 when the file or line is
// absent.
long resident_kb() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  return 0;
}

SoakResult run_soak(const SoakOptions& options, const fs::path& root,
                    const std::function<void(const SoakPeriod&)>& onPeriod) {
  auto soak = std::make_unique<Soak>(options, root);
  return soak->run(onPeriod);
}

}  // namespace quorvel
