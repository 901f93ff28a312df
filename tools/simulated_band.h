// The simulated band: complete stations (transmit queue, tone generator,
// receiver, CallMode, timers, settings), each with its own working folder,
// connected by a band that sums the audio of the transmitting stations into
// every other station's input through a channel model. Everything runs on a
// virtual clock in 64-frame steps, window timers included, much faster than
// real time.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "audio/simulated_audio.h"
#include "common/clock.h"
#include "station/headless_ui.h"
#include "station/driver.h"
#include "tools/scenario.h"
#include "tools/sim_channel.h"

namespace quorvel {

struct BandEvent {
  double t;             // seconds
  std::string station;  // name
  std::string kind;  // tx_start, tx_end, reply_queued, reply_given_up, alert_opened, alert_closed, beep, open_document,
                     // message_box
  std::string detail;  // Windows-1252 text (the document, the reply delay, ...)
};

struct Transmission {
  double start = 0.0, end = -1.0;
  std::string text;  // Windows-1252: every character the tone generator took
};

class SimulatedBand {
 public:
  struct Member {
    ScenarioStation config;
    std::filesystem::path folder;
    SimulatedAudioDevice audio;
    HeadlessUi ui;
    std::unique_ptr<StationDriver> driver;
    std::unique_ptr<StreamingChannel> channel;
    std::vector<float> output = std::vector<float>(128);
    bool wasTransmitting = false;
    std::vector<Transmission> transmissions;
    std::vector<std::pair<int, std::int64_t>> alertsToClose;  // id, when (ms)
    std::uint64_t replyStarts = 0;
    // Sees every request the window received, in order, before the band
    // forgets it (the soak's checks).
    std::function<void(const HeadlessUi::Request&)> onRequest;
  };

  // `root` holds one working folder per station (created here). Throws
  // std::runtime_error (or std::filesystem::filesystem_error) when a folder
  // or a station's settings file cannot be written.
  SimulatedBand(const Scenario& scenario, const std::filesystem::path& root);
  ~SimulatedBand();

  // Runs the scenario to its end.
  void run();
  // Advances the band by `seconds` of virtual time (a whole number of
  // 64-frame steps), carrying out the scenario steps that fall due.
  void advance(double seconds);

  double now() const { return static_cast<double>(frames_) / 12000.0; }
  std::vector<std::unique_ptr<Member>>& members() { return members_; }
  Member& member(const std::string& name);
  const std::vector<BandEvent>& events() const { return events_; }
  // Hands over the events so far and forgets them (a long run keeps its
  // memory flat).
  std::vector<BandEvent> take_events() { return std::exchange(events_, {}); }
  VirtualClock& clock() { return clock_; }
  // Carries out one operator action now, as a scenario step would.
  void apply_step(const ScenarioStep& step);

 private:
  void step();
  void settle(Member& m);
  void scan_requests(Member& m);
  void event(Member& m, std::string kind, std::string detail = {});

  Scenario scenario_;
  std::filesystem::path root_;
  VirtualClock clock_;
  std::vector<std::unique_ptr<Member>> members_;
  std::vector<BandEvent> events_;
  std::size_t nextStep_ = 0;
  std::int64_t frames_ = 0;
  std::vector<float> band_ = std::vector<float>(64);
  std::vector<float> input_ = std::vector<float>(128);
  std::vector<float> mono_ = std::vector<float>(64);
};

}  // namespace quorvel
