// A station with CallMode on, a headless window, a virtual clock and a
// temporary working folder, fed character by character.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "callmode/callmode.h"
#include "callmode/crc8.h"
#include "station/driver.h"
#include "station/headless_ui.h"
#include "station/station.h"
#include "tests/support/tool_run.h"

namespace quorvel::testing_cm {

namespace fs = std::filesystem;

inline constexpr int kOpen = 100;  // SignalLevel while a signal is above the squelch
inline constexpr int kSquelch = 425;
inline constexpr int kClosed = 500;  // SignalLevel of a clear channel

// A transmission as another station in the Active state sends it.
inline std::string frame(const std::string& call, const std::string& body) {
  return " \n" + call + ":" + call_check_text(call) + body + "  \b  ";
}

inline int reply_delay(const std::string& sender, const std::string& own, int base = 500) {
  return (call_check(sender) + call_check(own)) * 10 + base;
}

class TempFolder {
 public:
  TempFolder() {
    static std::atomic<int> counter{0};
    path_ = fs::temp_directory_path() /
            ("quorvel_cm_" + std::to_string(::getpid()) + "_" + std::to_string(counter.fetch_add(1)));
    fs::create_directories(path_ / "work");
  }
  ~TempFolder() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  // The station's working folder; its parent lets tests see escapes.
  fs::path work() const { return path_ / "work"; }
  fs::path root() const { return path_; }

 private:
  fs::path path_;
};

class StationRig {
 public:
  explicit StationRig(const std::string& callsign, const fs::path& folder, VirtualClock& clock)
      : driver(StationPorts{.clock = &clock, .folder = folder}, ui),
        station(driver.station_internals()),
        clock_(clock) {
    driver.hold_posted_clicks(true);
    station.setup.profile.callsign = callsign;
    station.setup.profile.qtcMessage = "QTC text";
    station.setup.profile.qthMessage = "QTH text";
    station.callMode.ownCheck = call_check(callsign);
    station.receiver.SquelchLevel = kSquelch;
    station.receiver.SignalLevel = kOpen;
    station.receiver.SnrReading = 21.7f;
    station.command(kCmdCallModeOnOff);  // CallMode on, Active
    deliver();
    ui.clear_requests();
  }

  void feed(const std::string& text, int signal = kOpen) {
    station.receiver.SignalLevel = signal;
    for (unsigned char c : text) on_received_char(station, c);
    deliver();
  }
  void hear(const std::string& sender, const std::string& body) { feed(frame(sender, body)); }
  void deliver() { driver.pump(); }
  std::string queue() { return station.transmit_text(); }
  void clear_queue() {
    station.transmit_edit(0, 1 << 20, "");
    ui.paneText[Pane::Transmit].clear();
  }
  // Carries out the clicks the core posted, as the window would.
  void run_posted_clicks() {
    while (auto c = driver.take_posted_click()) driver.command(*c);
    deliver();
  }
  std::optional<int> take_posted_click() { return driver.take_posted_click(); }
  StationDriver::TimerInfo timer(Timer t) { return driver.timer(t); }
  // Fires the window timers due up to `untilMs`, then moves the clock there.
  void run_timers(std::int64_t untilMs) {
    while (driver.fire_next_timer(untilMs)) {
    }
    clock_.set_ms(untilMs);
  }

  HeadlessUi ui;
  StationDriver driver;
  Station& station;

 private:
  VirtualClock& clock_;
};

class CallModeTest : public ::testing::Test {
 protected:
  TempFolder temp;
  VirtualClock clock{LocalTime{2026, 3, 7, 9, 5, 0}, 1'772'874'300};
  StationRig b{"b1", temp.work(), clock};
};

}  // namespace quorvel::testing_cm
