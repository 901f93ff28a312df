// A small fixture for tests on the simulated band: scenarios built in code,
// one temporary folder per test, and readers for panes, files and events.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tools/scenario.h"
#include "tools/simulated_band.h"

namespace quorvel::band_test {

namespace fs = std::filesystem;
using Member = SimulatedBand::Member;

// One 64-frame step of the band, in seconds: the resolution of every time
// the band records.
inline constexpr double kStep = 64.0 / 12000.0;

inline ScenarioStation station(const std::string& name, const std::string& callsign, bool callmode = true,
                               bool active = true) {
  ScenarioStation s;
  s.name = name;
  s.callsign = callsign;
  s.callmode = callmode;
  s.active = active;
  return s;
}

inline ScenarioStep type_at(double at, const std::string& who, const std::string& text) {
  ScenarioStep s;
  s.at = at;
  s.station = who;
  s.kind = ScenarioStep::Kind::Type;
  s.text = text;
  return s;
}

inline ScenarioStep key_at(double at, const std::string& who, const std::string& key = "Enter") {
  ScenarioStep s;
  s.at = at;
  s.station = who;
  s.kind = ScenarioStep::Kind::Key;
  s.text = key;
  return s;
}

inline ScenarioStep command_at(double at, const std::string& who, int id) {
  ScenarioStep s;
  s.at = at;
  s.station = who;
  s.kind = ScenarioStep::Kind::Command;
  s.number = id;
  return s;
}

inline ScenarioStep squelch_at(double at, const std::string& who, int level) {
  ScenarioStep s;
  s.at = at;
  s.station = who;
  s.kind = ScenarioStep::Kind::Squelch;
  s.number = level;
  return s;
}

// The operator types `text` and presses Enter half a second later.
inline void send_at(std::vector<ScenarioStep>& steps, double at, const std::string& who, const std::string& text) {
  steps.push_back(type_at(at, who, text));
  steps.push_back(key_at(at + 0.5, who));
}

// The active sentence a station with `callsign` (check digits `check`)
// sends for `body`.
inline std::string framed(const std::string& callsign, const std::string& check, const std::string& body) {
  return " \n" + callsign + ":" + check + body + "  \b  ";
}

class BandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::replace(name.begin(), name.end(), '/', '_');
    root_ = fs::temp_directory_path() / ("quorvel_band_" + std::to_string(::getpid()) + "_" + name);
    fs::remove_all(root_);
    fs::create_directories(root_);
  }
  void TearDown() override {
    band_.reset();
    std::error_code ec;
    fs::remove_all(root_, ec);
  }

  // A scenario on a band with noise at `snrDb`, starting on 7 March 2026 at
  // 09:41:05 local time. The default of 15 dB is a good signal: on 20 noise
  // seeds every test here passed, and the channel reads clear again by the
  // first ReplyTimer tick after a transmission (on a noiseless band the
  // signal level falls slowly and replies wait some more ticks).
  static Scenario scenario(double duration, std::vector<ScenarioStation> stations, std::vector<ScenarioStep> steps,
                           std::optional<double> snrDb = 15.0, unsigned long long seed = 7) {
    Scenario sc;
    sc.startTime = "2026-03-07T09:41:05";
    sc.year = 2026;
    sc.month = 3;
    sc.day = 7;
    sc.hour = 9;
    sc.minute = 41;
    sc.second = 5;
    sc.duration = duration;
    sc.channel.snrDb = snrDb;
    sc.channel.seed = seed;
    sc.stations = std::move(stations);
    std::stable_sort(steps.begin(), steps.end(),
                     [](const ScenarioStep& a, const ScenarioStep& b) { return a.at < b.at; });
    sc.steps = std::move(steps);
    return sc;
  }

  SimulatedBand& make(const Scenario& sc) {
    band_ = std::make_unique<SimulatedBand>(sc, root_);
    return *band_;
  }
  SimulatedBand& run(const Scenario& sc) {
    make(sc).run();
    return *band_;
  }

  Member& m(const std::string& name) { return band_->member(name); }
  std::string receive(const std::string& name) { return m(name).ui.paneText[Pane::Receive]; }
  std::string rx_file_pane(const std::string& name) { return m(name).ui.paneText[Pane::RxFile]; }
  std::string transmit(const std::string& name) { return m(name).driver->transmit_text(); }
  StationStatus status(const std::string& name) { return m(name).driver->status(); }

  std::vector<BandEvent> events(const std::string& name, const std::string& kind) const {
    std::vector<BandEvent> out;
    for (const auto& e : band_->events())
      if (e.station == name && e.kind == kind) out.push_back(e);
    return out;
  }

  // The content of a file in a station's working folder, or nothing.
  std::optional<std::string> file(const std::string& name, const std::string& fileName) {
    const fs::path p = m(name).folder / fileName;
    if (!fs::exists(p)) return std::nullopt;
    std::ifstream in(p, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  // Every file in the folder but the SetupFile.
  std::vector<std::string> files(const std::string& name) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(m(name).folder))
      if (e.path().filename() != "QUORVEv022_setup.txt") out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }

  // The body of a station's transmission: the text between its active
  // header (callsign, ":", two check digits) and its trailer; the whole text
  // when it is not framed that way.
  static std::string body_of(const Transmission& t, const std::string& callsign) {
    const std::string head = " \n" + callsign + ":";
    const std::string trailer = "  \b  ";
    if (t.text.rfind(head, 0) != 0 || t.text.size() < head.size() + 2 + trailer.size() ||
        t.text.compare(t.text.size() - trailer.size(), trailer.size(), trailer) != 0)
      return t.text;
    return t.text.substr(head.size() + 2, t.text.size() - head.size() - 2 - trailer.size());
  }

  fs::path root_;
  std::unique_ptr<SimulatedBand> band_;
};

// Number of non-overlapping occurrences of `needle` in `hay`.
inline int occurrences(const std::string& hay, const std::string& needle) {
  int n = 0;
  for (std::size_t p = hay.find(needle); p != std::string::npos; p = hay.find(needle, p + needle.size())) ++n;
  return n;
}

}  // namespace quorvel::band_test
