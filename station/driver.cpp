#include "station/driver.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <cstdio>
#include <limits>
#include <map>
#include <mutex>

#include "callmode/callmode.h"
#include "callmode/crc8.h"
#include "logbook/adif.h"
#include "logbook/logger_link.h"
#include "logbook/logger_settings.h"
#include "modem/text_codec.h"
#include "receiver/deep_receiver.h"
#include "station/audio_streams.h"
#include "station/lifecycle.h"
#include "station/setup_file.h"
#include "station/station.h"
#include "station/hamlib_dialog.h"
#include "rig/hamlib_port.h"
#include "station/rig_control.h"

namespace quorvel {

namespace {

constexpr std::size_t kFileToSendLimit = 20000;

LinkState link_state(const TxRxState& t) {
  if (t.transmitting.load()) return LinkState::Transmitting;
  if (t.paused.load()) return LinkState::Paused;
  return LinkState::Receiving;
}

// Valid UTF-8 (the usual text file on this desktop) becomes Windows-1252;
// anything else is taken as Windows-1252 bytes already.
std::string file_text_to_cp1252(const std::string& bytes) {
  bool ascii = true;
  for (unsigned char c : bytes) ascii = ascii && c < 0x80;
  if (ascii) return bytes;
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    const std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    // A sequence cut at the 20000-byte limit is still UTF-8.
    if (n == 0) return bytes;
    for (std::size_t k = 1; k < n && i + k < bytes.size(); ++k)
      if ((static_cast<unsigned char>(bytes[i + k]) >> 6) != 2) return bytes;
    i += n;
  }
  return utf8_to_cp1252(bytes);
}

constexpr int kLoggerStatusMs = 200;
constexpr std::size_t kFirstHeardMax = 4096;

std::string upper_ascii(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

}  // namespace

// What the driver keeps for the logbook, on the window thread (the dial
// readout under its own lock).
struct StationDriver::Logbook {
  LoggerSettings settings;
  std::map<std::string, std::int64_t> firstHeard;  // upper-case call: UTC second
  std::string lastHeaderCall;
  std::uint64_t headersSeen = 0;
  std::optional<std::int64_t> nextStatusMs;
  std::mutex dialMutex;
  std::optional<double> dialMhz;
  std::string dialMode;
};

StationDriver::StationDriver(StationPorts ports, StationUi& window)
    : station_(std::make_unique<Station>(std::move(ports))),
      window_(window),
      logbook_(std::make_unique<Logbook>()) {
  // The radio's dial, read by the Hamlib port on a thread of its own.
  if (HamlibPort* rig = station_->ports().hamlib)
    rig->set_dial_listener(
        [this](std::optional<double> mhz, std::string_view mode) { set_dial_readout(mhz, mode); });
}

StationDriver::~StationDriver() {
  if (HamlibPort* rig = station_->ports().hamlib) rig->set_dial_listener({});
}

Station& StationDriver::station_internals() { return *station_; }

// ---- start-up and shutdown ----

void StationDriver::start(const std::function<void()>& pttCatDialog) {
  start_station(*station_);
  started_ = true;
  std::string note;
  logbook_->settings = load_logger_settings(station_->ports().folder, note);
  if (!note.empty()) {
    std::fprintf(stderr, "%s\n", note.c_str());
    station_->ui().message_box("Logging settings", note, MessageIcon::Warning);
  }
  if (LoggerLink* logger = station_->ports().logger) logger->configure(logbook_->settings);
  // A radio chosen through Hamlib in the last run is keyed again without
  // "Apply"; the dialog below shows why when it cannot be reached.
  hamlib_connect_at_start(*station_);
  pump();
  if (pttCatDialog) pttCatDialog();
  finish_start(*station_);
  pump();
}

void StationDriver::shutdown() {
  if (!started_ || shutDown_) return;
  shutDown_ = true;
  shutdown_station(*station_);
  pump();
  // The loggers hear that this station has gone.
  if (LoggerLink* logger = station_->ports().logger) logger->close();
  for (int t = 0; t < 5; ++t) station_->ui().stop_timer(static_cast<Timer>(t));
  pump();
}

// The SetupFile must exist before the window handles an event; an absent
// one is written with the defaults.
void StationDriver::before_event() {
  if (!started_ || shutDown_) return;
  std::error_code ec;
  if (!std::filesystem::exists(setup_file_path(station_->ports().folder), ec))
    ensure_setup_file(station_->ports().folder);
}

// ---- the window loop ----

int StationDriver::wake_fd() const { return station_->ui().wake_fd(); }

void StationDriver::pick_up_timers() {
  for (std::size_t i = 0; i < timers_.size(); ++i) {
    const UiQueue::TimerRequest r = station_->ui().timer_request(static_cast<Timer>(i));
    ArmedTimer& t = timers_[i];
    if (r.generation == t.generation) continue;
    t.generation = r.generation;
    t.running = r.running && r.periodMs > 0;
    t.periodMs = r.periodMs;
    t.dueMs = r.requestedAtMs + r.periodMs;
    if (r.running) ++t.starts;
  }
}

void StationDriver::fire(Timer timer) {
  if (timer == Timer::Display || timer == Timer::Clock) watch_streams();
  if (timer == Timer::Display)
    window_.display_tick();
  else
    station_->timer_tick(timer);
}

// A stream the sound system no longer serves (the radio's codec unplugged,
// the sound server ended) is told once, not taken for a quiet band; an
// output lost in the middle of a transmission ends it at once, so that the
// radio is released instead of waiting for a last tone that never plays.
// Checked with the DisplayTimer while receiving and with the ClockTimer
// (which also runs while transmitting).
void StationDriver::watch_streams() {
  AudioDevice* audio = station_->ports().audio;
  if (!audio || shutDown_) return;
  const bool inputLost = audio->stream_lost(Stream::Input);
  const bool outputLost = audio->stream_lost(Stream::Output);
  if (!inputLost && !outputLost) {
    streamLostShown_ = false;
    return;
  }
  if (outputLost && status().link == LinkState::Transmitting) station_->command(kCmdRx);
  if (streamLostShown_) return;
  streamLostShown_ = true;
  station_->ui().message_box(inputLost ? "Portaudio input error" : "Portaudio output error", kSoundDeviceStoppedText,
                             MessageIcon::Warning);
}

// Requests, resync, clicks and timers, until nothing is left.
void StationDriver::run_loop(bool timersByClock) {
  UiQueue& q = station_->ui();
  for (int guard = 0; guard < 100000; ++guard) {
    // What the audio threads did: the text sent, the characters decided
    // and the selective-calling layer's receive step for them, off the
    // audio threads; their requests are delivered next.
    station_->process_audio_events();
    // The window applies the requests in order; each removal it applied
    // leaves the transmit queue's pending ones at once.
    while (const auto kind = q.deliver_one(window_))
      if (*kind == UiRequest::TransmitRemoveFirst) station_->transmit_removal_applied();
    resync();
    pick_up_timers();
    if (auto click = holdClicks_ ? std::nullopt : q.take_click()) {
      station_->command(*click);
      continue;
    }
    if (!timersByClock) return;
    // Every due timer ticks once; a timer that fell behind (a busy window)
    // ticks once and goes on from now, as window timers do.
    const std::int64_t now = station_->clock().now_ms();
    bool fired = false;
    for (std::size_t i = 0; i < timers_.size(); ++i) {
      ArmedTimer& t = timers_[i];
      if (!t.running || t.dueMs > now) continue;
      t.dueMs += t.periodMs;
      if (t.dueMs <= now) t.dueMs = now + t.periodMs;
      fire(static_cast<Timer>(i));
      fired = true;
      break;  // the tick may have changed the timers
    }
    if (!fired) return;
  }
}

std::size_t StationDriver::pump() {
  if (pumpDepth_ > 0) {
    // Called from inside a pump (a modal dialog's event loop): the outer one
    // runs again when it gets control back.
    pumpAgain_ = true;
    return 0;
  }
  before_event();
  ++pumpDepth_;
  std::size_t rounds = 0;
  do {
    pumpAgain_ = false;
    station_->ui().reset_wake();
    run_loop(true);
    ++rounds;
  } while (pumpAgain_);
  logbook_tick();
  --pumpDepth_;
  return rounds;
}

std::optional<std::int64_t> StationDriver::next_timer_due_ms() {
  pick_up_timers();
  std::optional<std::int64_t> due;
  for (const ArmedTimer& t : timers_)
    if (t.running && (!due || t.dueMs < *due)) due = t.dueMs;
  return due;
}

std::optional<Timer> StationDriver::fire_next_timer(std::int64_t untilMs) {
  if (pumpDepth_ > 0) return std::nullopt;
  ++pumpDepth_;
  run_loop(false);
  std::optional<Timer> chosen;
  std::int64_t best = std::numeric_limits<std::int64_t>::max();
  for (std::size_t i = 0; i < timers_.size(); ++i)
    if (timers_[i].running && timers_[i].dueMs <= untilMs && timers_[i].dueMs < best)
      best = timers_[i].dueMs, chosen = static_cast<Timer>(i);
  if (chosen) {
    ArmedTimer& t = timers_[static_cast<std::size_t>(*chosen)];
    t.dueMs += t.periodMs;
    fire(*chosen);
    run_loop(false);
  }
  --pumpDepth_;
  return chosen;
}

std::optional<int> StationDriver::take_posted_click() { return station_->ui().take_click(); }

StationDriver::TimerInfo StationDriver::timer(Timer timer) {
  pick_up_timers();
  const ArmedTimer& t = timers_[static_cast<std::size_t>(timer)];
  return {t.running, t.periodMs, t.dueMs, t.starts};
}

// After requests were lost: the window is rebuilt from what the station
// keeps, at one moment for the transmit queue and the mirror.
void StationDriver::resync() {
  UiQueue& q = station_->ui();
  if (!q.lost_state()) return;
  std::optional<UiQueue::WindowState> state;
  std::string text;
  station_->transmitQueue.rebuild_mirror([&](std::string_view shown) {
    state = q.take_resync();
    if (state) text = shown;
    return state.has_value();
  });
  if (!state) return;
  StationUi& w = window_;
  w.set_callmode_layout(state->callModeLayout);
  w.transmit_set_text(text);
  w.heard_list_clear();
  for (const std::string& e : state->heardList) w.heard_list_add(e);
  for (std::size_t i = 0; i < state->pictures.size(); ++i)
    if (state->pictures[i]) w.show_picture(kCmdRx + static_cast<int>(i), *state->pictures[i]);
  for (const auto& [id, on] : state->checks) w.set_menu_check(id, on);
  w.set_title(state->title);
}

// ---- operator actions ----

CommandOutcome StationDriver::command(int id) {
  const CommandEntry* entry = find_command(id);
  if (!entry) return CommandOutcome::Unknown;
  before_event();
  switch (entry->owner) {
    case CommandOwner::Window: return CommandOutcome::WindowPart;
    case CommandOwner::CoreThenWindow:
      // Select All: the pause takes effect at once, then the window selects.
      station_->command(kCmdPause);
      pump();
      return CommandOutcome::WindowPart;
    case CommandOwner::Core: break;
  }
  station_->command(id);
  pump();
  return CommandOutcome::Done;
}

void StationDriver::transmit_type(std::string_view text) { station_->transmit_type(text); }

void StationDriver::transmit_edit(int widgetPosition, int length, std::string_view text) {
  station_->transmit_edit(widgetPosition, length, text);
}

void StationDriver::set_transmit_caret(int widgetPosition) { station_->transmitQueue.caret.store(widgetPosition); }

bool StationDriver::send_file(const std::string& path, int widgetPosition, int selectionLength) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::string bytes(kFileToSendLimit, '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  // Read as text: CR LF becomes LF.
  std::string text;
  text.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size(); ++i)
    if (!(bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')) text += bytes[i];
  const std::size_t slash = path.find_last_of("/\\");
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const std::string insert = "[" + file_text_to_cp1252(name) + "]" + file_text_to_cp1252(text);
  station_->transmit_edit(widgetPosition, selectionLength, insert, true);
  pump();
  return true;
}

void StationDriver::set_squelch_level(int level) { station_->receiver.SquelchLevel.store(level); }

void StationDriver::set_signal_level(int level) { station_->receiver.SignalLevel.store(level); }

void StationDriver::set_brightness(int value) {
  {
    std::lock_guard lock(station_->mutex);
    station_->setup.waterfallBrightness = std::clamp(value, 0, 100);
  }
  station_->ui().focus_transmit_pane();
  pump();
}

void StationDriver::select_heard(std::string_view entry) {
  quorvel::select_heard(*station_, entry);
  pump();
}

void StationDriver::help_request() {
  heard_help_request(*station_);
  pump();
}

void StationDriver::alert_closed(int alertId) {
  station_->alert_closed(alertId);
  pump();
}

// ---- dialogs ----

std::string StationDriver::profile_text(ProfileText which) {
  std::lock_guard lock(station_->mutex);
  const StationProfile& p = station_->setup.profile;
  return which == ProfileText::Callsign ? p.callsign : which == ProfileText::Qtc ? p.qtcMessage : p.qthMessage;
}

void StationDriver::profile_dialog_ok(ProfileText which, std::string_view text) {
  const std::size_t capacity = which == ProfileText::Callsign ? kShortTextMax : kLongTextMax;
  std::string value(text.substr(0, capacity));
  strip_char(value, '\n');
  strip_char(value, '\r');
  {
    std::lock_guard lock(station_->mutex);
    StationProfile& p = station_->setup.profile;
    (which == ProfileText::Callsign ? p.callsign
     : which == ProfileText::Qtc    ? p.qtcMessage
                                    : p.qthMessage) = std::move(value);
  }
  station_->ui().focus_transmit_pane();
  pump();
}

void StationDriver::callsign_dialog_closed() {
  station_->ui().set_title(window_title(*station_));
  pump();
}

PttCatDialogState StationDriver::ptt_cat_dialog_open() { return quorvel::ptt_cat_dialog_open(*station_); }

void StationDriver::ptt_cat_choose(PttMethod method) { quorvel::ptt_cat_choose(*station_, method); }

bool StationDriver::ptt_cat_apply(int portPosition, const std::string& portName, int rigPosition) {
  const bool closes = quorvel::ptt_cat_apply(*station_, portPosition, portName, rigPosition);
  pump();
  return closes;
}

bool StationDriver::ptt_cat_apply_hamlib(int portPosition, const HamlibSettings& fields) {
  const bool closes = quorvel::ptt_cat_apply_hamlib(*station_, portPosition, fields);
  pump();
  return closes;
}

std::string StationDriver::hamlib_error() { return hamlib_last_error(*station_); }

void StationDriver::ptt_cat_dialog_closed() {
  quorvel::ptt_cat_dialog_closed(*station_);
  pump();
}

SoundcardChoice StationDriver::soundcard_dialog_open() {
  shownSoundcard_ = std::make_unique<SoundcardDialogState>(open_soundcard_dialog(*station_));
  SoundcardChoice choice;
  for (const SoundcardEntry& e : shownSoundcard_->inputs) choice.inputs.push_back(e.label);
  for (const SoundcardEntry& e : shownSoundcard_->outputs) choice.outputs.push_back(e.label);
  choice.inputSelection = shownSoundcard_->inputSelection;
  choice.outputSelection = shownSoundcard_->outputSelection;
  return choice;
}

bool StationDriver::soundcard_dialog_ok(int inputPosition, int outputPosition) {
  // The positions are those of the list the dialog showed.
  if (!shownSoundcard_) shownSoundcard_ = std::make_unique<SoundcardDialogState>(open_soundcard_dialog(*station_));
  const std::unique_ptr<SoundcardDialogState> shown = std::move(shownSoundcard_);
  const bool ok = quorvel::soundcard_dialog_ok(*station_, *shown, inputPosition, outputPosition);
  pump();
  return ok;
}

// ---- the logbook ----

void StationDriver::logbook_tick(bool statusNow) {
  Logbook& lb = *logbook_;
  CallModeState& cm = station_->callMode;
  // Copied under the lock the input thread shares, handled after it: no
  // allocation while the receive step might wait.
  constexpr std::uint64_t kKept = CallModeState::kRecentHeaders;
  std::array<CallModeState::HeardHeader, CallModeState::kRecentHeaders> fresh;
  std::size_t count = 0;
  {
    std::lock_guard lock(cm.lock);
    // Only the last few are kept: headers come seconds apart, pumps far
    // more often.
    if (cm.headerCount - lb.headersSeen > kKept) lb.headersSeen = cm.headerCount - kKept;
    for (; lb.headersSeen < cm.headerCount; ++lb.headersSeen) fresh[count++] = cm.recentHeaders[lb.headersSeen % kKept];
  }
  for (std::size_t i = 0; i < count; ++i) {
    const std::string call = upper_ascii(fresh[i].call.data());
    if (call.empty()) continue;
    lb.lastHeaderCall = call;
    if (lb.firstHeard.size() < kFirstHeardMax) lb.firstHeard.emplace(call, fresh[i].utc);
  }
  LoggerLink* logger = station_->ports().logger;
  if (!logger || !started_ || shutDown_) return;
  const std::int64_t now = station_->clock().now_ms();
  if (!statusNow && lb.nextStatusMs && now < *lb.nextStatusMs) return;
  lb.nextStatusMs = now + kLoggerStatusMs;
  LoggerStatus st;
  st.dialFrequencyMhz = dial_or_typed_frequency();
  st.dxCall = dx_call();
  st.transmitting = station_->txrx.transmitting.load();
  // The station may key the radio by itself: it is transmitting, or
  // CallMode is Active and answers calls.
  st.txEnabled = st.transmitting || station_->callMode.active.load();
  st.deCall = station_callsign();
  if (!is_callsign(st.deCall)) st.deCall.clear();
  logger->status(st);
}

std::string StationDriver::dx_call() {
  CallModeState& cm = station_->callMode;
  std::array<char, CallModeState::kSenderCallSize> chosen{};
  {
    std::lock_guard lock(cm.lock);
    // Entry 0 is "allcall", no station.
    if (cm.heardSelected > 0 && cm.heardSelected < cm.heardCount)
      chosen = cm.heardList[static_cast<std::size_t>(cm.heardSelected)];
  }
  chosen.back() = 0;
  return chosen[0] ? upper_ascii(chosen.data()) : logbook_->lastHeaderCall;
}

std::optional<double> StationDriver::dial_or_typed_frequency() {
  {
    std::lock_guard lock(logbook_->dialMutex);
    if (logbook_->dialMhz) return logbook_->dialMhz;
  }
  return logbook_->settings.lastFrequencyMhz;
}

std::string StationDriver::station_callsign() {
  std::lock_guard lock(station_->mutex);
  return upper_ascii(cp1252_to_utf8(station_->setup.profile.callsign));
}

QsoForm StationDriver::log_qso_form() {
  logbook_tick();
  QsoRecord r;
  const std::int64_t now = station_->clock().epoch_seconds();
  r.call = dx_call();
  const auto first = logbook_->firstHeard.find(r.call);
  r.timeOn = first != logbook_->firstHeard.end() && first->second <= now ? first->second : now;
  r.timeOff = now;
  r.frequencyMhz = dial_or_typed_frequency();
  r.mode = logbook_->settings.adifMode;
  r.submode = logbook_->settings.adifSubmode;
  return qso_form(r);
}

std::string StationDriver::log_qso(const QsoForm& form) {
  QsoRecord record;
  std::string problem;
  if (!qso_from_form(form, station_callsign(), record, problem)) return problem;
  const std::filesystem::path& folder = station_->ports().folder;
  if (!append_to_logbook(folder, record, station_->clock().epoch_seconds(), problem)) return problem;
  if (LoggerLink* logger = station_->ports().logger) logger->qso_logged(record);
  // The frequency is offered again next time, also after a restart.
  Logbook& lb = *logbook_;
  if (record.frequencyMhz && record.frequencyMhz != lb.settings.lastFrequencyMhz) {
    lb.settings.lastFrequencyMhz = record.frequencyMhz;
    (void)save_logger_settings(folder, lb.settings);
  }
  return {};
}

std::string StationDriver::band_of(std::string_view frequencyText) const {
  return band_of_frequency_text(frequencyText);
}

LoggerSettings StationDriver::logger_settings() { return logbook_->settings; }

std::string StationDriver::set_logger_settings(const LoggerSettings& wanted) {
  LoggerSettings s = wanted;
  s.adifMode = upper_ascii(s.adifMode);
  s.adifSubmode = upper_ascii(s.adifSubmode);
  if (std::string problem = logger_settings_problem(s); !problem.empty()) return problem;
  const std::filesystem::path& folder = station_->ports().folder;
  if (!save_logger_settings(folder, s)) return "cannot write " + logger_file_path(folder).string();
  logbook_->settings = s;
  if (LoggerLink* logger = station_->ports().logger) {
    logger->configure(s);
    logbook_tick(true);
  }
  return {};
}

void StationDriver::set_dial_readout(std::optional<double> frequencyMhz, std::string_view mode) {
  std::lock_guard lock(logbook_->dialMutex);
  logbook_->dialMhz = frequencyMhz;
  logbook_->dialMode = std::string(mode);
}

// ---- reads ----

void StationDriver::snapshot(DisplaySnapshot& out) {
  Station& s = *station_;
  snapshot_spectrum(s.receiver, out.smoothedSpectrum.data(), out.peakMarks.data());
  const ReceiverState& rx = s.receiver;
  out.signalLevel = rx.SignalLevel.load();
  out.squelchLevel = rx.SquelchLevel.load();
  out.snrReading = rx.SnrReading.load();
  out.speedEstimate = rx.SpeedEstimate.load();
  out.link = link_state(s.txrx);
  out.callModeOn = s.callMode.callModeOn.load();
  out.blueWaterfall = s.options.blueWaterfall.load();
  out.symbolMarker = s.options.symbolMarker.load();
  std::lock_guard lock(s.mutex);
  out.waterfallBrightness = s.setup.waterfallBrightness;
}

StationStatus StationDriver::status() {
  const Station& s = *station_;
  StationStatus st;
  st.link = link_state(s.txrx);
  st.callModeOn = s.callMode.callModeOn.load();
  st.active = s.callMode.active.load();
  st.soundOn = s.callMode.soundOn.load();
  st.cqCalling = s.callMode.cqCalling.load();
  st.signalLevel = s.receiver.SignalLevel.load();
  st.squelchLevel = s.receiver.SquelchLevel.load();
  st.snrReading = s.receiver.SnrReading.load();
  st.speedEstimate = s.receiver.SpeedEstimate.load();
  st.speedFactor = s.mode.speedFactor.load();
  st.replyBusyTicks = s.callMode.busyCount.load();
  st.emptyBoundaries = s.tone.emptyBoundaries;
  st.blockCount = s.receiver.blockCount;
  st.droppedRequests = station_->ui().dropped();
  {
    std::lock_guard lock(logbook_->dialMutex);
    st.dialFrequencyMhz = logbook_->dialMhz;
  }
  return st;
}

std::string StationDriver::transmit_text() { return station_->transmit_text(); }

std::vector<std::string> StationDriver::heard_list() {
  CallModeState& cm = station_->callMode;
  std::vector<std::string> out;
  std::lock_guard lock(cm.lock);
  for (int i = 0; i < cm.heardCount; ++i) out.emplace_back(cm.heardList[static_cast<std::size_t>(i)].data());
  return out;
}

bool StationDriver::checked(int command) { return station_->ui().checked(command); }

// ---- command-line front ends and simulations ----

AudioCallbacks& StationDriver::audio() { return *station_; }

void StationDriver::set_char_observer(void (*observer)(void* user, int c), void* user) {
  station_->set_char_observer(observer, user);
}

void StationDriver::set_taken_observer(void (*observer)(void* user, std::uint8_t c), void* user) {
  station_->tone.takenObserverUser = user;
  station_->tone.takenObserver = observer;
}

void StationDriver::set_receiver_settings(const ReceiverSettings& r) {
  OperatorOptions& o = station_->options;
  o.hitParadeMinimum.store(r.hitParadeMinimum);
  o.agcOff.store(r.agcOff);
  o.agcFast.store(r.agcFast);
  o.fastSymbolAveraging.store(r.fastSymbolAveraging);
}

void StationDriver::use_deep_receiver(bool deep, const DeepTuning* tuning) {
  ReceiverState& rx = station_->receiver;
  select_receiver(rx, deep ? ReceiverKind::Deep : ReceiverKind::Standard);
  if (tuning && rx.deep) rx.deep->tuning = *tuning;
}

bool StationDriver::use_sound_devices(int input, int output) {
  {
    std::lock_guard lock(station_->mutex);
    station_->setup.inputDevice = input;
    station_->setup.outputDevice = output;
  }
  const bool ok = restart_audio(*station_);
  pump();
  return ok;
}

void StationDriver::stop_audio() { shutdown_audio(*station_); }

void StationDriver::render_transmission() {
  TxRxState& t = station_->txrx;
  t.receiving.store(0);
  t.paused.store(0);
  t.transmitting.store(1);
}

void StationDriver::frame_as_callmode(std::string_view callsign) {
  std::lock_guard lock(station_->mutex);
  station_->setup.profile.callsign = std::string(callsign.substr(0, kShortTextMax));
  station_->callMode.active.store(true);
}

}  // namespace quorvel
