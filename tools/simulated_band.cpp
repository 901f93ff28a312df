#include "tools/simulated_band.h"

#include <cmath>
#include <ctime>
#include <stdexcept>

#include "callmode/callmode.h"
#include "callmode/crc8.h"
#include "station/lifecycle.h"
#include "tools/text_codec.h"

namespace quorvel {

namespace {

constexpr int kFramesPerStep = 64;
constexpr std::int64_t kAlertCloseMs = 2000;

void record_taken(void* user, std::uint8_t ch) {
  auto* m = static_cast<SimulatedBand::Member*>(user);
  if (!m->transmissions.empty()) m->transmissions.back().text.push_back(static_cast<char>(ch));
}

std::int64_t epoch_of(const Scenario& sc) {
  std::tm t = to_tm(LocalTime{sc.year, sc.month, sc.day, sc.hour, sc.minute, sc.second});
  return static_cast<std::int64_t>(std::mktime(&t));
}

int speed_command(double speed) {
  if (speed == 4.5) return kCmdSpeed45;
  if (speed == 3.0) return kCmdSpeed3;
  if (speed == 2.0) return kCmdSpeed2;
  return kCmdSpeed6;
}

}  // namespace

SimulatedBand::SimulatedBand(const Scenario& scenario, const std::filesystem::path& root)
    : scenario_(scenario),
      root_(root),
      clock_(LocalTime{scenario.year, scenario.month, scenario.day, scenario.hour, scenario.minute, scenario.second},
             epoch_of(scenario)) {
  Fading fading = Fading::None;
  parse_fading(scenario_.channel.fading, fading);
  std::uint64_t index = 0;
  for (const auto& cfg : scenario_.stations) {
    auto m = std::make_unique<Member>();
    m->config = cfg;
    m->folder = root_ / ("station_" + std::to_string(index));
    std::filesystem::create_directories(m->folder);
    StationPorts ports;
    ports.audio = &m->audio;
    ports.clock = &clock_;
    ports.folder = m->folder;
    m->station = std::make_unique<Station>(ports);
    m->channel = std::make_unique<StreamingChannel>(scenario_.channel.snrDb, fading, scenario_.channel.offsetHz,
                                                    scenario_.channel.seed * 1000003ULL + index);
    Station& s = *m->station;
    s.tone.takenObserver = record_taken;
    s.tone.takenObserverUser = m.get();
    start_station(s);
    {
      std::lock_guard lock(s.mutex);
      s.setup.profile.callsign = utf8_to_cp1252(cfg.callsign);
      if (cfg.qtc) s.setup.profile.qtcMessage = utf8_to_cp1252(*cfg.qtc);
      if (cfg.qth) s.setup.profile.qthMessage = utf8_to_cp1252(*cfg.qth);
      s.callMode.ownCheck = call_check(s.setup.profile.callsign);
    }
    s.receiver.SquelchLevel = cfg.squelch;
    s.command(speed_command(scenario_.speed));
    if (cfg.callmode) {
      s.command(322);
      if (!cfg.active) s.command(kCmdCallMode);
    }
    members_.push_back(std::move(m));
    ++index;
  }
  for (auto& m : members_) settle(*m);
}

SimulatedBand::~SimulatedBand() = default;

SimulatedBand::Member& SimulatedBand::member(const std::string& name) {
  for (auto& m : members_)
    if (m->config.name == name) return *m;
  throw std::out_of_range("no station " + name);
}

void SimulatedBand::event(Member& m, std::string kind, std::string detail) {
  events_.push_back({now(), m.config.name, std::move(kind), std::move(detail)});
}

void SimulatedBand::scan_requests(Member& m) {
  for (const auto& r : m.ui.requests) {
    if (r.kind == "start_timer" && r.a == static_cast<int>(Timer::Reply))
      event(m, "reply_queued", std::to_string(r.b));
    else if (r.kind == "show_alert")
      m.alertsToClose.emplace_back(r.a, clock_.now_ms() + kAlertCloseMs), event(m, "alert_opened", r.text);
    else if (r.kind == "beep")
      event(m, "beep", std::to_string(r.a) + " Hz " + std::to_string(r.b) + " ms");
    else if (r.kind == "open_document")
      event(m, "open_document", r.text);
    else if (r.kind == "message_box")
      event(m, "message_box", r.text);
    else if (r.kind == "quit")
      event(m, "quit", std::to_string(r.a));
  }
  m.ui.clear_requests();
}

// Delivers the station's window requests and carries out the clicks it
// posted, until nothing is left; notes transmissions starting and ending.
void SimulatedBand::settle(Member& m) {
  Station& s = *m.station;
  for (int guard = 0; guard < 1000; ++guard) {
    s.deliver_ui(m.ui);
    scan_requests(m);
    const auto click = m.ui.take_posted_click();
    const bool transmitting = s.txrx.transmitting.load() != 0;
    if (transmitting != m.wasTransmitting) {
      m.wasTransmitting = transmitting;
      if (transmitting) {
        m.transmissions.push_back({now(), -1.0, {}});
        event(m, "tx_start");
      } else {
        if (!m.transmissions.empty()) m.transmissions.back().end = now();
        event(m, "tx_end");
      }
    }
    if (!click) return;
    s.command(*click);
  }
}

void SimulatedBand::apply_step(const ScenarioStep& st) {
  Member& m = member(st.station);
  Station& s = *m.station;
  switch (st.kind) {
    case ScenarioStep::Kind::Type: {
      const std::string text = utf8_to_cp1252(st.text);
      s.transmit_type(text);
      m.ui.paneText[Pane::Transmit] += text;
      break;
    }
    case ScenarioStep::Kind::Key:
      // The TransmitPane's key filter presses the button; the command runs
      // after the key has been handled.
      m.ui.post_click(st.text == "Enter" ? kCmdTx : kCmdRx);
      break;
    case ScenarioStep::Kind::Command: s.command(st.number); break;
    case ScenarioStep::Kind::Squelch: s.receiver.SquelchLevel = st.number; break;
    case ScenarioStep::Kind::SelectHeard: select_heard(s, utf8_to_cp1252(st.text)); break;
  }
  settle(m);
}

void SimulatedBand::step() {
  const std::int64_t nowMs = frames_ * 1000 / 12000;
  clock_.set_ms(nowMs);
  for (auto& mp : members_) mp->ui.set_now(nowMs);
  while (nextStep_ < scenario_.steps.size() && scenario_.steps[nextStep_].at <= now() + 1e-9)
    apply_step(scenario_.steps[nextStep_++]);

  for (auto& mp : members_) {
    Member& m = *mp;
    while (auto t = m.ui.next_due_timer(nowMs)) {
      const int busyBefore = m.station->callMode.busyCount.load();
      m.station->timer_tick(*t);
      if (*t == Timer::Reply && busyBefore >= 10 && m.station->callMode.busyCount.load() == 0)
        event(m, "reply_given_up");
      settle(m);
    }
    for (std::size_t i = 0; i < m.alertsToClose.size();) {
      if (m.alertsToClose[i].second <= nowMs) {
        const int id = m.alertsToClose[i].first;
        m.alertsToClose.erase(m.alertsToClose.begin() + static_cast<std::ptrdiff_t>(i));
        event(m, "alert_closed", std::to_string(id));
        m.station->alert_closed(id);
        settle(m);
      } else {
        ++i;
      }
    }
  }

  // Audio: what the transmitting stations send, summed on the band.
  std::fill(band_.begin(), band_.end(), 0.0f);
  for (auto& mp : members_) {
    Member& m = *mp;
    if (m.audio.run_output(m.output.data(), kFramesPerStep)) {
      for (int i = 0; i < kFramesPerStep; ++i) band_[static_cast<std::size_t>(i)] += m.output[2 * static_cast<std::size_t>(i)];
    } else {
      std::fill(m.output.begin(), m.output.end(), 0.0f);
    }
  }
  // Each receiving station hears the others through its channel.
  for (auto& mp : members_) {
    Member& m = *mp;
    for (int i = 0; i < kFramesPerStep; ++i)
      mono_[static_cast<std::size_t>(i)] = band_[static_cast<std::size_t>(i)] - m.output[2 * static_cast<std::size_t>(i)];
    m.channel->process(mono_.data(), kFramesPerStep);
    for (int i = 0; i < kFramesPerStep; ++i) {
      input_[2 * static_cast<std::size_t>(i)] = mono_[static_cast<std::size_t>(i)];
      input_[2 * static_cast<std::size_t>(i) + 1] = mono_[static_cast<std::size_t>(i)];
    }
    m.audio.run_input(input_.data(), kFramesPerStep);
  }
  frames_ += kFramesPerStep;
  for (auto& mp : members_) settle(*mp);
}

void SimulatedBand::advance(double seconds) {
  const auto end = frames_ + static_cast<std::int64_t>(std::llround(seconds * 12000.0));
  while (frames_ < end) step();
}

void SimulatedBand::run() {
  const auto end = static_cast<std::int64_t>(std::llround(scenario_.duration * 12000.0));
  while (frames_ < end) step();
}

}  // namespace quorvel
