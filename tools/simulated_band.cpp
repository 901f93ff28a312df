/*
 * Runs a scenario in virtual time. The constructor builds one station per scenario entry, each
 * with its own folder, settings file, driver, simulated audio device and channel. Each step covers
 * 64 frames: it sets the clock, carries out due scenario steps and due alert closes, mixes the
 * stations' output, and feeds each station the others' sum through its channel. settle follows
 * every change to a station and turns its requests, reply timer and link state into BandEvents and
 * Transmissions.
 */
#include "tools/simulated_band.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <ctime>
#include <stdexcept>

#include "modem/text_codec.h"
#include "receiver/deep_receiver.h"
#include "station/setup_file.h"

namespace quorvel {

namespace {

constexpr int kFramesPerStep = 64;
constexpr std::int64_t kAlertCloseMs = 2000;
// Characters of one transmission recorded without allocating (longer texts
// still arrive whole).
constexpr std::size_t kTakenTextRoom = 4096;

// Called for each character the tone generator takes; it goes to the transmission settle opened,
// or is dropped when none exists.
void record_taken(void* user, std::uint8_t ch) {
  auto* m = static_cast<SimulatedBand::Member*>(user);
  if (!m->transmissions.empty()) m->transmissions.back().text.push_back(static_cast<char>(ch));
}

// mktime reads the fields as local time, so the clock's epoch depends on the host's time zone.
std::int64_t epoch_of(const Scenario& sc) {
  std::tm t = to_tm(LocalTime{sc.year, sc.month, sc.day, sc.hour, sc.minute, sc.second});
  return static_cast<std::int64_t>(std::mktime(&t));
}

}  // namespace

SimulatedBand::SimulatedBand(const Scenario& scenario, const std::filesystem::path& root)
    : scenario_(scenario),
      root_(root),
      clock_(LocalTime{scenario.year, scenario.month, scenario.day, scenario.hour, scenario.minute, scenario.second},
             epoch_of(scenario)) {
  ChannelOptions channel;
  channel.snrDb = scenario_.channel.snrDb;
  channel.offsetHz = scenario_.channel.offsetHz;
  parse_fading(scenario_.channel.fading, channel.fading);
  std::uint64_t index = 0;
  for (const auto& cfg : scenario_.stations) {
    auto m = std::make_unique<Member>();
    m->config = cfg;
    m->folder = root_ / ("station_" + std::to_string(index));
    std::filesystem::create_directories(m->folder);
    // The station reads its callsign and messages from its settings file,
    // as it would at home.
    SetupValues values = default_setup_values();
    values.profile.callsign = utf8_to_cp1252(cfg.callsign);
    if (cfg.qtc) values.profile.qtcMessage = utf8_to_cp1252(*cfg.qtc);
    if (cfg.qth) values.profile.qthMessage = utf8_to_cp1252(*cfg.qth);
    // A station whose settings were never written would run with none (no
    // callsign): the band refuses to start instead.
    if (!save_setup(m->folder, values))
      throw std::runtime_error("cannot write the settings of station " + cfg.name + " in " + m->folder.string() +
                               ": " + std::strerror(errno));
    StationPorts ports;
    ports.audio = &m->audio;
    ports.clock = &clock_;
    ports.folder = m->folder;
    m->driver = std::make_unique<StationDriver>(ports, m->ui);
    // Each station's channel seed comes from the shared base seed and its index, so the channels
    // differ from one another while a run stays repeatable.
    channel.seed = scenario_.channel.seed * 1000003ULL + index;
    m->channel = std::make_unique<StreamingChannel>(channel);
    StationDriver& d = *m->driver;
    d.set_taken_observer(record_taken, m.get());
    d.start();
    d.set_squelch_level(cfg.squelch);
    d.use_deep_receiver(cfg.receiver == "deep");
    d.command(scenario_.speed.command());
    // CallMode is set after speed and receiver: one command switches it on, and a second moves an
    // inactive station to Sleep.
    if (cfg.callmode) {
      d.command(kCmdCallModeOnOff);
      if (!cfg.active) d.command(kCmdCallMode);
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
  // Parsed steps name only known stations; any other caller passing an unknown name gets
  // out_of_range.
  throw std::out_of_range("no station " + name);
}

void SimulatedBand::event(Member& m, std::string kind, std::string detail) {
  events_.push_back({now(), m.config.name, std::move(kind), std::move(detail)});
}

void SimulatedBand::scan_requests(Member& m) {
  for (const auto& r : m.ui.requests) {
    if (m.onRequest) m.onRequest(r);
    if (r.kind == UiRequest::ShowAlert)
      m.alertsToClose.emplace_back(r.a, clock_.now_ms() + kAlertCloseMs), event(m, "alert_opened", r.text);
    else if (r.kind == UiRequest::Beep)
      event(m, "beep", std::to_string(r.a) + " Hz " + std::to_string(r.b) + " ms");
    else if (r.kind == UiRequest::OpenDocument)
      event(m, "open_document", r.text);
    else if (r.kind == UiRequest::MessageBox)
      event(m, "message_box", r.text);
    else if (r.kind == UiRequest::Quit)
      event(m, "quit", std::to_string(r.a));
  }
  m.ui.clear_requests();
  const StationDriver::TimerInfo reply = m.driver->timer(Timer::Reply);
  // A changed start count means the reply timer was started again; it is reported only while the
  // timer runs, with its period in ms.
  if (reply.starts != m.replyStarts) {
    m.replyStarts = reply.starts;
    if (reply.running) event(m, "reply_queued", std::to_string(reply.periodMs));
  }
}

// Runs the station's window loop (requests, posted clicks, due timers) and
// notes transmissions starting and ending.
void SimulatedBand::settle(Member& m) {
  StationDriver& d = *m.driver;
  const int busyBefore = d.status().replyBusyTicks;
  d.pump();
  const StationStatus st = d.status();
  // A reply that was busy for 10 or more ticks before the pump and idle after it is reported as
  // given up.
  if (busyBefore >= 10 && st.replyBusyTicks == 0) event(m, "reply_given_up");
  scan_requests(m);
  const bool transmitting = st.link == LinkState::Transmitting;
  if (transmitting != m.wasTransmitting) {
    m.wasTransmitting = transmitting;
    if (transmitting) {
      m.transmissions.push_back({now(), -1.0, {}});
      // The text grows from the output callback (record_taken), which must
      // not allocate: room for any ordinary transmission is made here.
      m.transmissions.back().text.reserve(kTakenTextRoom);
      event(m, "tx_start");
    } else {
      if (!m.transmissions.empty()) {
        m.transmissions.back().end = now();
        m.transmissions.back().text.shrink_to_fit();
      }
      event(m, "tx_end");
    }
  }
}

void SimulatedBand::apply_step(const ScenarioStep& st) {
  Member& m = member(st.station);
  StationDriver& d = *m.driver;
  switch (st.kind) {
    case ScenarioStep::Kind::Type: {
      const std::string text = utf8_to_cp1252(st.text);
      d.transmit_type(text);
      // The typed text is also added to the transmit pane, as typing in the window would show it.
      m.ui.paneText[Pane::Transmit] += text;
      break;
    }
    case ScenarioStep::Kind::Key:
      // The TransmitPane's key filter presses the button.
      d.command(st.text == "Enter" ? kCmdTx : kCmdRx);
      break;
    case ScenarioStep::Kind::Command: d.command(st.number); break;
    case ScenarioStep::Kind::Squelch: d.set_squelch_level(st.number); break;
    case ScenarioStep::Kind::SelectHeard: d.select_heard(utf8_to_cp1252(st.text)); break;
  }
  settle(m);
}

void SimulatedBand::step() {
  // Whole milliseconds: after 64 frames, 64 * 1000 / 12000 = 5 ms, and the remaining 0.33 ms is
  // dropped.
  const std::int64_t nowMs = frames_ * 1000 / 12000;
  clock_.set_ms(nowMs);
  while (nextStep_ < scenario_.steps.size() && scenario_.steps[nextStep_].at <= now() + 1e-9)
    apply_step(scenario_.steps[nextStep_++]);

  for (auto& mp : members_) {
    Member& m = *mp;
    settle(m);  // the timers that fell due
    // i advances only when nothing was erased, because erasing shifts the next entry into slot i.
    for (std::size_t i = 0; i < m.alertsToClose.size();) {
      if (m.alertsToClose[i].second <= nowMs) {
        const int id = m.alertsToClose[i].first;
        m.alertsToClose.erase(m.alertsToClose.begin() + static_cast<std::ptrdiff_t>(i));
        event(m, "alert_closed", std::to_string(id));
        m.driver->alert_closed(id);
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
    // The output is interleaved stereo, and only the left channel goes onto the band. A silent
    // station's buffer is zeroed so that the subtraction below removes nothing stale.
    if (m.audio.run_output(m.output.data(), kFramesPerStep)) {
      for (int i = 0; i < kFramesPerStep; ++i)
        band_[static_cast<std::size_t>(i)] += m.output[2 * static_cast<std::size_t>(i)];
    } else {
      std::fill(m.output.begin(), m.output.end(), 0.0f);
    }
  }
  // Each receiving station hears the others through its channel.
  for (auto& mp : members_) {
    Member& m = *mp;
    // Each station hears the band minus its own output, so only the others reach it. After its
    // channel, the mono signal is copied to both input channels.
    for (int i = 0; i < kFramesPerStep; ++i)
      mono_[static_cast<std::size_t>(i)] =
          band_[static_cast<std::size_t>(i)] - m.output[2 * static_cast<std::size_t>(i)];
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
  // Rounded to frames but run in whole 64-frame steps, so it can overshoot: 0.01 s is 120 frames,
  // which takes two steps, 128 frames.
  const auto end = frames_ + static_cast<std::int64_t>(std::llround(seconds * 12000.0));
  while (frames_ < end) step();
}

void SimulatedBand::run() {
  // The end is counted from frame 0, so time already advanced counts toward the duration; past
  // that point nothing runs.
  const auto end = static_cast<std::int64_t>(std::llround(scenario_.duration * 12000.0));
  while (frames_ < end) step();
}

}  // namespace quorvel
