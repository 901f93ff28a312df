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

#include "audio/portaudio_device.h"
#include "modem/text_codec.h"
#include "receiver/deep_receiver.h"
#include "station/driver.h"
#include "station/headless_ui.h"
#include "tools/commands.h"
#include "tools/rig_keying.h"
#include "tools/stop_signals.h"

namespace quorvel {

namespace {

bool stopped() { return StopSignals::stop_signal() != 0; }

int speed_command(const std::string& s) {
  if (s == "6") return kCmdSpeed6;
  if (s == "4.5") return kCmdSpeed45;
  if (s == "3") return kCmdSpeed3;
  if (s == "2") return kCmdSpeed2;
  return 0;
}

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

// Opens device N in the receive arrangement. On failure prints one line and
// returns false.
bool bring_up(StationDriver& driver, HeadlessUi& window, const char* name, int device) {
  if (driver.use_sound_device(device)) return true;
  std::cerr << "jvkmodem " << name << ": cannot open sound device " << device << ": "
            << window.messageBoxes.front().second << '\n';
  return false;
}

// Whatever way the command ends, no stream calls the station back after it
// is gone (declared after the station, so it acts first).
struct StopStreamsAtExit {
  PortAudioDevice& device;
  ~StopStreamsAtExit() {
    device.stop_stream(Stream::Input);
    device.stop_stream(Stream::Output);
  }
};

// A station on a real sound device, with a headless window and the streams
// stopped whatever way the command ends. The command catches the stop
// signals (SIGINT, SIGTERM, SIGHUP, SIGQUIT; tools/stop_signals.h) before it
// makes one; with a radio, a reader of the output that went away does not
// kill the command either. The device is opened later, by bring_up.
struct LiveStation {
  explicit LiveStation(const std::string& clientName, HamlibPort* rig = nullptr) : rig(rig) {
    device.set_quiet_start(true);
    device.set_client_name(clientName);
  }
  HamlibPort* rig;
  PortAudioDevice device;
  HeadlessUi window;
  StationDriver driver{StationPorts{&device, nullptr, nullptr, ".", rig}, window};
  StopStreamsAtExit stopStreams{device};
};

void close_down(StationDriver& driver, PortAudioDevice& device) {
  // Neither stream keeps running: the output may be stopped already.
  device.stop_stream(Stream::Output);
  driver.stop_audio();
}

struct TransmitOptions {
  int device = -1;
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
  int device = -1;
  double seconds = 0;
  std::string receiver = "standard";
  std::string speed = "6";
  bool all = false;
  bool stats = false;
  std::string clientName;
};

void print_stats(const char* name, const PortAudioDevice& device) {
  std::cerr << "jvkmodem " << name << ": " << device.overflows() << " input overflows, " << device.underflows()
            << " output underflows\n";
  std::cerr << "jvkmodem " << name << ": missed cycles bridged: " << device.bridged_input_frames()
            << " input frames, " << device.bridged_output_frames() << " output frames\n";
}

int run_transmit(const TransmitOptions& opt) {
  const int speed = speed_command(opt.speed);
  if (speed == 0) {
    std::cerr << "jvkmodem transmit: unknown speed \"" << opt.speed << "\" (use 6, 4.5, 3 or 2)\n";
    return 2;
  }
  std::string utf8 = opt.text;
  if (utf8 == "-") utf8.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
  // Before the rig and the sound system start threads of their own.
  StopSignals signals(!opt.rig.empty());

  // The radio is reached before any sound is made; the station keys it
  // around the transmission and releases it however the command ends.
  std::unique_ptr<RecordingRig> rig;
  if (!opt.rig.empty() && !(rig = connect_rig_option(opt.rig, opt.ptt, "transmit"))) return 2;
  LiveStation live(opt.clientName, rig.get());
  PortAudioDevice& device = live.device;
  StationDriver& station = live.driver;
  HeadlessUi& window = live.window;
  if (!bring_up(station, window, "transmit", opt.device)) return 2;
  station.command(speed);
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
    if (std::chrono::steady_clock::now() > clearDeadline) {
      close_down(station, device);
      std::cerr << "jvkmodem transmit: the channel is busy (a signal above the squelch)\n";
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
    if (station.status().link == LinkState::Receiving) break;
    // A sound system that stopped serving the stream (a JACK server that
    // died) would leave the queue full for ever.
    if ((lost = device.stream_lost(Stream::Output))) break;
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
  close_down(station, device);
  if (opt.stats) print_stats("transmit", device);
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
  PortAudioDevice& device = live.device;
  StationDriver& station = live.driver;
  HeadlessUi& window = live.window;
  // Every decoded character, whatever the signal: a squelch line below the
  // weakest signal the meter can show.
  if (opt.all) station.set_squelch_level(10000);
  if (opt.receiver == "deep") station.use_deep_receiver(true);
  station.command(speed_command(opt.speed));
  if (!bring_up(station, window, "receive", opt.device)) return 2;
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
  close_down(station, device);
  station.pump();
  printer.flush();
  std::cout << '\n' << std::flush;
  if (lost) {
    std::cerr << "jvkmodem receive: the sound device stopped\n";
    return 2;
  }
  if (opt.stats) print_stats("receive", device);
  return 0;
}

}  // namespace

void add_audio_commands(CLI::App& app, int& status) {
  CLI::App* devices = app.add_subcommand("devices", "List the sound devices: \"N: name\", N as --device takes it");
  add_example(devices, "jvkmodem devices");
  devices->callback([&status] {
    PortAudioDevice device;
    device.set_quiet_start(true);
    const int err = device.initialize();
    if (err != 0) {
      std::cerr << "jvkmodem devices: " << device.error_text(err) << '\n';
      status = 2;
      return;
    }
    const int n = device.device_count();
    for (int i = 0; i < n; ++i) std::cout << i << ": " << device.device_name(i) << '\n';
    if (n == 0) std::cerr << "jvkmodem devices: no sound devices found\n";
    device.terminate();
  });

  auto tx = std::make_shared<TransmitOptions>();
  CLI::App* transmit = app.add_subcommand("transmit", "Send TEXT on sound device N, then return to receive and exit");
  add_example(transmit, "jvkmodem transmit --device 3 --rig hamlib:3073:/dev/ttyUSB0 \"cq cq de g4xyz\"");
  transmit->add_option("--device", tx->device, "device number (jvkmodem devices)")
      ->required()
      ->transform(decimal_integer(true));
  transmit->add_option("--speed", tx->speed, "6, 4.5, 3 or 2 (baud)")->default_val("6");
  transmit->add_option("--header", tx->header, "frame the text as an Active CallMode sentence from CALLSIGN");
  transmit->add_flag("--wait", tx->wait,
                     "wait for a line on standard input before transmitting (TEXT then comes from the command line)");
  transmit->add_flag("--stats", tx->stats, "report input overflows and output underflows at the end");
  transmit->add_option("--client-name", tx->clientName, "the client name shown to a JACK server");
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
  receive->add_option("--device", rx->device, "device number (jvkmodem devices)")
      ->required()
      ->transform(decimal_integer(true));
  receive->add_option("--seconds", rx->seconds, "stop after this many seconds (default: until interrupted)");
  receive->add_option("--receiver", rx->receiver, "standard, or deep for weak and fading signals")
      ->default_val("standard")
      ->check(CLI::IsMember({"standard", "deep"}));
  receive->add_option("--speed", rx->speed, "6, 4.5, 3 or 2 (baud); the deep receiver integrates over its symbols")
      ->default_val("6")
      ->check(CLI::IsMember({"6", "4.5", "3", "2"}));
  receive->add_flag("--all", rx->all, "print every decoded character, whatever the squelch");
  receive->add_flag("--stats", rx->stats, "report input overflows and output underflows at the end");
  receive->add_option("--client-name", rx->clientName, "the client name shown to a JACK server");
  receive->callback([rx, &status] { status = run_receive(*rx); });
}

}  // namespace quorvel
