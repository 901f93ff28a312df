// jvkmodem devices / transmit / receive: a station on a real sound device.
#include <poll.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>

#include "audio/sound_systems.h"
#include "modem/text_codec.h"
#include "receiver/deep_receiver.h"
#include "station/device_choice.h"
#include "station/driver.h"
#include "station/headless_ui.h"
#include "tools/commands.h"
#include "tools/rig_keying.h"
#include "tools/stop_signals.h"

namespace quorvel {

namespace {

bool stopped() { return StopSignals::stop_signal() != 0; }

// Shows the ReceivePane as it grows: what was appended since the last call,
// as UTF-8 on standard output. Forgets what it printed, so a long session
// does not pile up.
class PanePrinter {
 public:
  explicit PanePrinter(HeadlessUi& ui) : ui_(ui) {}
  void flush() {
    std::string& text = ui_.paneText[Pane::Receive];
    if (!text.empty()) {
      std::cout << cp1252_to_utf8(text) << std::flush;
      text.clear();
    }
    ui_.paneRuns[Pane::Receive].clear();
    ui_.clear_requests();
  }

 private:
  HeadlessUi& ui_;
};

// The stream statistics of both directions, taken while the streams are
// open (before close_down).
struct Stats {
  StreamStats input, output;
};

// Whatever way the command ends, no stream calls the station back after it
// is gone (declared after the station, so it acts first).
struct StopStreamsAtExit {
  AudioDevice& device;
  ~StopStreamsAtExit() {
    device.stop_stream(Stream::Input);
    device.stop_stream(Stream::Output);
  }
};

// A station on the desktop's sound (a PulseAudio or PipeWire server, JACK,
// ALSA), with a headless window and the streams stopped whatever way the
// command ends. The command catches the stop signals (SIGINT, SIGTERM,
// SIGHUP, SIGQUIT; tools/stop_signals.h) before it makes one; with a radio,
// a reader of the output that went away does not kill the command either.
// The device is opened later, by bring_up.
struct LiveStation {
  explicit LiveStation(const std::string& clientName, HamlibPort* rig = nullptr)
      : rig(rig), device(make_desktop_sound(clientName.empty() ? "jvkmodem" : clientName, true)) {}
  ~LiveStation() {
    // The sound systems stay initialised from bring_up to here, so that the
    // numbers found there keep their meaning.
    if (listed) device->terminate();
  }
  HamlibPort* rig;
  std::unique_ptr<SoundSystems> device;
  bool listed = false;
  HeadlessUi window;
  StationDriver driver{StationPorts{device.get(), nullptr, nullptr, ".", rig}, window};
  StopStreamsAtExit stopStreams{*device};
};

// Opens the device the operator named (a number or a name; jvkmodem devices)
// in the receive arrangement; a direction the device does not offer runs on
// the desktop's default. On failure prints one line and returns false.
bool bring_up(LiveStation& live, const char* name, const std::string& wanted) {
  SoundSystems& sound = *live.device;
  const int err = sound.initialize();
  if (err != 0) {
    std::cerr << "jvkmodem " << name << ": no sound system: " << sound.error_text(err) << '\n';
    return false;
  }
  live.listed = true;
  std::string error;
  const int device = find_named(sound, wanted, error);
  if (device < 0) {
    std::cerr << "jvkmodem " << name << ": " << error << '\n';
    return false;
  }
  const DeviceInfo info = sound.device_info(device);
  const DeviceInfo desktop = sound.device_info(0);
  const int input = info.input || !desktop.input ? device : 0;
  const int output = info.output || !desktop.output ? device : 0;
  if (live.driver.use_sound_devices(input, output)) return true;
  std::cerr << "jvkmodem " << name << ": cannot open sound device " << wanted << ": "
            << live.window.messageBoxes.front().second << '\n';
  return false;
}

Stats take_stats(AudioDevice& device) { return {device.stream_stats(Stream::Input), device.stream_stats(Stream::Output)}; }

void close_down(StationDriver& driver, AudioDevice& device) {
  // Neither stream keeps running: the output may be stopped already.
  device.stop_stream(Stream::Output);
  driver.stop_audio();
}

struct TransmitOptions {
  std::string device;
  std::string speed = "6";
  std::string header;
  std::string text = "-";
  bool wait = false;
  bool stats = false;
  std::string clientName;
  std::string rig;  // --rig, empty: the radio is not keyed
  std::string ptt;  // --ptt
};

struct ReceiveOptions {
  std::string device;
  double seconds = 0;
  std::string receiver = "standard";
  std::string speed = "6";
  bool all = false;
  bool stats = false;
  std::string clientName;
};

void print_direction(const char* name, const char* direction, const StreamStats& st) {
  std::cerr << "jvkmodem " << name << ": " << direction << ": ";
  if (st.backend.empty()) {
    std::cerr << "not opened\n";
    return;
  }
  std::cerr << st.backend;
  if (!st.device.empty()) std::cerr << " on " << st.device;
  std::cerr << ", " << st.deviceRate << " Hz";
  if (!st.buffering.empty()) std::cerr << ", " << st.buffering;
  std::cerr << ", cycle clock " << (st.serverClock ? "used" : "not used") << ", " << st.frames << " frames, "
            << st.underflows << " underflows, ";
  if (st.overflowsCounted)
    std::cerr << st.overflows << " overflows\n";
  else
    std::cerr << "overflows not reported by the server\n";
}

void print_stats(const char* name, const Stats& stats) {
  std::cerr << "jvkmodem " << name << ": " << stats.input.overflows << " input overflows, "
            << stats.output.underflows << " output underflows\n";
  std::cerr << "jvkmodem " << name << ": missed cycles bridged: " << stats.input.bridgedFrames << " input frames, "
            << stats.output.bridgedFrames << " output frames\n";
  print_direction(name, "input", stats.input);
  print_direction(name, "output", stats.output);
}

int run_transmit(const TransmitOptions& opt) {
  std::string utf8 = opt.text;
  if (utf8 == "-") utf8.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
  // Before the rig and the sound system start threads of their own.
  StopSignals signals(!opt.rig.empty());

  // The radio is reached before any sound is made; the station keys it
  // around the transmission and releases it however the command ends.
  std::unique_ptr<RecordingRig> rig;
  if (!opt.rig.empty() && !(rig = connect_rig_option(opt.rig, opt.ptt, "transmit"))) return 2;
  LiveStation live(opt.clientName, rig.get());
  AudioDevice& device = *live.device;
  StationDriver& station = live.driver;
  HeadlessUi& window = live.window;
  if (!bring_up(live, "transmit", opt.device)) return 2;
  station.command(named_speed(opt.speed).command());
  // Framed as an Active CallMode station frames its transmissions.
  if (!opt.header.empty()) station.frame_as_callmode(utf8_to_cp1252(opt.header));
  station.transmit_type(utf8_to_cp1252(utf8));
  station.pump();
  window.paneText[Pane::Receive].clear();  // nothing of the listening before the transmission is shown
  window.clear_requests();

  if (opt.wait) {
    // Time to wire the ports (JACK) before anything goes out.
    std::cerr << "jvkmodem transmit: ready; press Enter to transmit" << std::endl;
    // Enter, the end of the input, or a stop signal.
    while (!stopped()) {
      pollfd p{0, POLLIN, 0};
      if (::poll(&p, 1, 100) != 0) {
        std::string line;
        std::getline(std::cin, line);
        break;
      }
    }
  }

  // The transmit command refuses while a signal above the squelch is on the
  // channel; give the receiver a little time to hear that it is clear.
  const auto clearDeadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!stopped()) {
    station.command(kCmdTx);
    if (rig && !rig->failures().empty()) break;
    if (station.status().link == LinkState::Transmitting) break;
    // An input that delivers nothing leaves the signal meter where it
    // started, which reads as a busy channel: it is a stopped device.
    if (device.stream_lost(Stream::Input)) {
      close_down(station, device);
      std::cerr << "jvkmodem transmit: the sound device stopped (its input delivers nothing)\n";
      return 2;
    }
    if (std::chrono::steady_clock::now() > clearDeadline) {
      const bool heard = device.stream_stats(Stream::Input).frames > 0;
      close_down(station, device);
      if (heard)
        std::cerr << "jvkmodem transmit: the channel is busy (a signal above the squelch)\n";
      else
        std::cerr << "jvkmodem transmit: the sound device stopped (its input delivers nothing)\n";
      return 2;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }

  // A radio that could not be keyed (Hamlib refused, or it did not answer
  // and was given up) is not keyed again: nothing more is sent.
  if (rig && !rig->failures().empty()) {
    station.command(kCmdPause);
    station.pump();
    close_down(station, device);
    rig->close();
    std::string last;
    for (const std::string& failure : rig->failures())
      if (failure != last) std::cerr << "jvkmodem transmit: " << (last = failure) << '\n';
    return 2;
  }

  PanePrinter echo(window);
  bool lost = false;
  while (!stopped()) {
    // The tone generator clicks RX when the queue ran empty; once the
    // window loop has carried that out the station is receiving again.
    station.pump();
    echo.flush();
    // A sound system that stopped serving the stream (a JACK server that
    // died) would leave the queue full for ever. Asked first: the station
    // itself ends a transmission whose output was lost (the stream stays
    // lost until it is opened again).
    if ((lost = device.stream_lost(Stream::Output))) break;
    if (station.status().link == LinkState::Receiving) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (lost) {
    std::cout << '\n' << std::flush;
    station.command(kCmdPause);  // releases the radio
    station.pump();
    close_down(station, device);
    if (rig) rig->close();
    std::cerr << "jvkmodem transmit: the sound device stopped in the middle of the transmission\n";
    return 2;
  }
  // A stop signal: PAUSE, as the operator would press it, ends the
  // transmission and releases the radio.
  const int signal = StopSignals::stop_signal();
  if (signal != 0) station.command(kCmdPause);
  station.pump();
  echo.flush();
  std::cout << '\n' << std::flush;
  const Stats stats = take_stats(device);
  close_down(station, device);
  if (opt.stats) print_stats("transmit", stats);
  if (signal != 0) std::cerr << "jvkmodem transmit: interrupted by " << stop_signal_name(signal) << '\n';
  bool rigFailed = false;
  if (rig) {
    rig->close();
    for (const std::string& failure : rig->failures()) std::cerr << "jvkmodem transmit: " << failure << '\n';
    rigFailed = !rig->failures().empty();
  }
  return signal != 0 || rigFailed ? 2 : 0;
}

int run_receive(const ReceiveOptions& opt) {
  if (!std::isfinite(opt.seconds) || opt.seconds < 0) {
    std::cerr << "jvkmodem receive: --seconds must be a number of seconds, 0 or more\n";
    return 2;
  }
  StopSignals signals;  // before the sound system starts threads of its own
  LiveStation live(opt.clientName);
  AudioDevice& device = *live.device;
  StationDriver& station = live.driver;
  HeadlessUi& window = live.window;
  // Every decoded character, whatever the signal: a squelch line below the
  // weakest signal the meter can show.
  if (opt.all) station.set_squelch_level(10000);
  if (opt.receiver == "deep") station.use_deep_receiver(true);
  station.command(named_speed(opt.speed).command());
  if (!bring_up(live, "receive", opt.device)) return 2;
  PanePrinter printer(window);
  const auto start = std::chrono::steady_clock::now();
  bool lost = false;
  while (!stopped()) {
    // CallMode is off here: no clicks or replies to expect, this only listens.
    station.pump();
    printer.flush();
    if (opt.seconds > 0 && std::chrono::steady_clock::now() - start >= std::chrono::duration<double>(opt.seconds))
      break;
    if ((lost = device.stream_lost(Stream::Input))) break;
    // Nobody reads what is received any more (a closed pipe, a full disk):
    // the end of the command reports it.
    if (!std::cout) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  const Stats stats = take_stats(device);
  close_down(station, device);
  station.pump();
  printer.flush();
  std::cout << '\n' << std::flush;
  if (lost) {
    std::cerr << "jvkmodem receive: the sound device stopped\n";
    return 2;
  }
  if (opt.stats) print_stats("receive", stats);
  return 0;
}

}  // namespace

void add_audio_commands(CLI::App& app, int& status) {
  CLI::App* devices = app.add_subcommand(
      "devices", "List the sound devices: \"N: name (sound system; directions)\", N or the name as --device takes it");
  add_example(devices, "jvkmodem devices");
  devices->callback([&status] {
    std::unique_ptr<SoundSystems> sound = make_desktop_sound("jvkmodem", true);
    const int err = sound->initialize();
    if (err != 0) {
      std::cerr << "jvkmodem devices: " << sound->error_text(err) << '\n';
      status = 2;
      return;
    }
    const int n = sound->device_count();
    for (int i = 0; i < n; ++i) std::cout << i << ": " << device_label(sound->device_info(i)) << '\n';
    if (n <= 1) std::cerr << "jvkmodem devices: no sound devices found\n";
    sound->terminate();
  });

  auto tx = std::make_shared<TransmitOptions>();
  CLI::App* transmit = app.add_subcommand("transmit", "Send TEXT on sound device N, then return to receive and exit");
  add_example(transmit, "jvkmodem transmit --device 3 --rig hamlib:3073:/dev/ttyUSB0 \"cq cq de g4xyz\"");
  transmit->add_option("--device", tx->device,
                       "device number or name (jvkmodem devices); 0 is the desktop's default")
      ->required();
  add_speed_option(transmit, tx->speed, Speed::names() + " (baud)");
  transmit->add_option("--header", tx->header, "frame the text as an Active CallMode sentence from CALLSIGN");
  transmit->add_flag("--wait", tx->wait,
                     "wait for a line on standard input before transmitting (TEXT then comes from the command line)");
  transmit->add_flag("--stats", tx->stats, "report the sound system, rates, buffer sizes, cycle-clock use, underflows and overflows at the end");
  transmit->add_option("--client-name", tx->clientName, "the client name shown to the sound server (JACK, PulseAudio, PipeWire)");
  transmit->add_option("--rig", tx->rig,
                       "key the radio through Hamlib around the transmission: hamlib:MODEL[:DEVICE[:SPEED]] "
                       "(jvkmodem rigs) or rigctld:HOST:PORT");
  transmit->add_option("--ptt", tx->ptt,
                       "how Hamlib keys a hamlib: radio: CAT (default), DTR, RTS or CM108, "
                       "with :DEVICE for another port (/dev/hidrawN for CM108)");
  transmit->add_option("text", tx->text, "UTF-8 text; absent or - reads standard input");
  transmit->callback([tx, &status] { status = run_transmit(*tx); });

  auto rx = std::make_shared<ReceiveOptions>();
  CLI::App* receive = app.add_subcommand("receive", "Print what the receive pane shows, live, from sound device N");
  add_example(receive, "jvkmodem receive --device 3 --receiver deep --seconds 600");
  receive->add_option("--device", rx->device,
                      "device number or name (jvkmodem devices); 0 is the desktop's default")
      ->required();
  receive->add_option("--seconds", rx->seconds, "stop after this many seconds (default: until interrupted)");
  receive->add_option("--receiver", rx->receiver, "standard, or deep for weak and fading signals")
      ->default_val("standard")
      ->check(CLI::IsMember({"standard", "deep"}));
  add_speed_option(receive, rx->speed, Speed::names() + " (baud); the deep receiver integrates over its symbols");
  receive->add_flag("--all", rx->all, "print every decoded character, whatever the squelch");
  receive->add_flag("--stats", rx->stats, "report the sound system, rates, buffer sizes, cycle-clock use, underflows and overflows at the end");
  receive->add_option("--client-name", rx->clientName, "the client name shown to the sound server (JACK, PulseAudio, PipeWire)");
  receive->callback([rx, &status] { status = run_receive(*rx); });
}

}  // namespace quorvel
