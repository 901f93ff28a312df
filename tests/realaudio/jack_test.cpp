// The audio layer on a real JACK server (dummy driver): two jvkmodem
// processes wired through JACK, the 48000 Hz conversion path, and one
// station switched a thousand times while its streams run. ./test.sh starts
// the private servers and names them in QUORVEL_JACK_SERVER and
// QUORVEL_JACK_SERVER_48K; without them these tests skip.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "station/audio_streams.h"
#include "audio/jack_cycle_clock.h"
#include "audio/portaudio_device.h"
#include "station/driver.h"
#include "station/headless_ui.h"
#include "station/station.h"
#include "station/txrx.h"
#include "tests/rig/pty_pair.h"
#include "tests/rig/rigctld_process.h"
#include "tests/support/desktop_sound.h"
#include "tests/support/tool_run.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The server named by the variable, when it is there and answers.
std::string jack_server(const char* variable, std::string& why) {
  const char* name = std::getenv(variable);
  if (!name || !*name) {
    why = std::string(variable) + " is not set: no private JACK server (./test.sh starts one)";
    return {};
  }
  const std::string probe = "JACK_NO_START_SERVER=1 jack_lsp -s '" + std::string(name) + "' >/dev/null 2>&1";
  if (std::system(probe.c_str()) != 0) {
    why = std::string("the JACK server ") + name + " does not answer";
    return {};
  }
  return name;
}

// Makes in-process PortAudio and every child use `server`, never another.
void use_server(const std::string& server) {
  setenv("JACK_DEFAULT_SERVER", server.c_str(), 1);
  setenv("JACK_NO_START_SERVER", "1", 1);
  setenv("JACK_NO_AUDIO_RESERVATION", "1", 1);
}

// The number PortAudio gives the JACK server's device (a machine with sound
// cards lists those first), -1 when PortAudio finds none.
int jack_device() {
  PortAudioDevice device;
  device.set_quiet_start(true);
  if (device.initialize() != 0) return -1;
  for (int i = 0; i < device.device_count(); ++i)
    if (device.host_api_name(i).find("JACK") != std::string::npos) return i;
  return -1;
}

// How jvkmodem names PortAudio's device `number`: its sound system and name
// (jvkmodem numbers the desktop's devices first).
std::string jvkmodem_name(int number) {
  PortAudioDevice device;
  device.set_quiet_start(true);
  if (device.initialize() != 0) return {};
  const DeviceInfo info = device.device_info(number);
  return info.id;
}

// Skips the test unless the server named by `variable` answers and
// PortAudio reaches it; then `server` is its name and `deviceNumber` the
// device to open.
#define REQUIRE_JACK(variable, server, deviceNumber)                                      \
  std::string server;                                                                     \
  int deviceNumber = -1;                                                                  \
  {                                                                                       \
    std::string why;                                                                      \
    server = jack_server(variable, why);                                                  \
    if (server.empty()) GTEST_SKIP() << why;                                              \
    use_server(server);                                                                   \
    deviceNumber = jack_device();                                                         \
    if (deviceNumber < 0) GTEST_SKIP() << "PortAudio finds no JACK device on " << server; \
  }

std::vector<std::string> ports_of(const std::string& server, const std::string& client) {
  std::istringstream in(testing_sound::shell_output("jack_lsp -s '" + server + "' 2>/dev/null"));
  std::vector<std::string> ports;
  for (std::string line; std::getline(in, line);)
    if (line.rfind(client + ":", 0) == 0) ports.push_back(line);
  return ports;
}

bool wait_for_port(const std::string& server, const std::string& port, std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    for (const auto& p : ports_of(server, port.substr(0, port.find(':'))))
      if (p == port) return true;
    std::this_thread::sleep_for(100ms);
  }
  return false;
}

// A jvkmodem process with its output in files (OUT and OUT.err) and, if
// asked, a pipe to its standard input.
struct Child : testing_sound::Process {
  fs::path out, err;
  Child(const std::vector<std::string>& args, const fs::path& outPath, bool pipeStdin)
      : Process(args, outPath, outPath.string() + ".err", pipeStdin), out(outPath), err(outPath.string() + ".err") {}
};

// Declared after the station: however a test ends, no stream calls back
// into a station that is gone.
struct StopStreams {
  PortAudioDevice& device;
  ~StopStreams() {
    device.stop_stream(Stream::Input);
    device.stop_stream(Stream::Output);
  }
};

// Two processes on one server: `jvkmodem transmit` with its output ports
// wired to the input of `jvkmodem receive`. The receiver is ended with
// SIGTERM and must stop cleanly; what it printed must hold the text.
void loopback(const std::string& server, int deviceNumber, const std::string& text) {
  const std::string dev = jvkmodem_name(deviceNumber);
  const std::string tag = std::to_string(getpid());
  const std::string rxName = "qrx" + tag, txName = "qtx" + tag;
  const fs::path dir = fs::temp_directory_path() / ("quorvel_jack_" + tag + "_" + server);
  fs::create_directories(dir);

  Child rx({JVKMODEM_PATH, "receive", "--device", dev, "--client-name", rxName}, dir / "rx.txt", false);
  ASSERT_TRUE(wait_for_port(server, rxName + ":in_0", 30s)) << read_file(dir / "rx.txt.err");
  Child tx({JVKMODEM_PATH, "transmit", "--device", dev, "--client-name", txName, "--wait", text}, dir / "tx.txt", true);
  // Both streams of the transmitter are open once it says it is ready.
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (read_file(dir / "tx.txt.err").find("ready") == std::string::npos) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << read_file(dir / "tx.txt.err");
    std::this_thread::sleep_for(100ms);
  }
  for (const auto& port : ports_of(server, txName)) {
    if (port.find(":out_") == std::string::npos) continue;
    const std::string connect = "jack_connect -s '" + server + "' '" + port + "' '" + rxName + ":in_0'";
    ASSERT_EQ(std::system(connect.c_str()), 0) << connect;
  }
  tx.send_line();
  EXPECT_EQ(tx.wait(300s), 0) << read_file(dir / "tx.txt.err");
  // The receiver decides a character a few blocks after its tones, and on a
  // busy machine its printing may lag further: wait until the text is there
  // (or a generous limit passes) rather than a fixed time.
  const auto printed = std::chrono::steady_clock::now() + 30s;
  while (read_file(dir / "rx.txt").find(text) == std::string::npos && std::chrono::steady_clock::now() < printed)
    std::this_thread::sleep_for(200ms);
  kill(rx.pid, SIGTERM);
  EXPECT_EQ(rx.wait(30s), 0) << "the receiver did not stop cleanly: " << read_file(dir / "rx.txt.err");
  const std::string received = read_file(dir / "rx.txt");
  EXPECT_NE(received.find(text), std::string::npos) << "received: \"" << received << "\"";
  fs::remove_all(dir);
}

TEST(RealAudio, TextTravelsBetweenTwoProcessesAt12000Hz) {
  REQUIRE_JACK("QUORVEL_JACK_SERVER", server, device);
  loopback(server, device, "cq de quorvel 12345");
}

TEST(RealAudio, TextTravelsThroughTheRateConverterAt48000Hz) {
  REQUIRE_JACK("QUORVEL_JACK_SERVER_48K", server, device);
  loopback(server, device, "qrv at 48 khz 67890");
}

TEST(RealAudio, OpensDirectlyAtTheModemRateAndConvertsOtherwise) {
  struct Case {
    const char* variable;
    double rate;
    bool adapted;
  };
  for (const Case c : {Case{"QUORVEL_JACK_SERVER", 12000, false}, Case{"QUORVEL_JACK_SERVER_48K", 48000, true}}) {
    SCOPED_TRACE(c.variable);
    REQUIRE_JACK(c.variable, server, jackDevice);
    PortAudioDevice device;
    device.set_quiet_start(true);
    HeadlessUi window;
    StationDriver station{StationPorts{&device}, window};
    StopStreams stopStreams{device};
    ASSERT_TRUE(station.use_sound_device(jackDevice)) << window.messageBoxes.front().second;
    for (Stream s : {Stream::Input, Stream::Output}) {
      const auto info = device.stream_info(s);
      EXPECT_TRUE(info.open);
      EXPECT_EQ(info.deviceRate, c.rate);
      EXPECT_EQ(info.adapted, c.adapted);
      EXPECT_EQ(info.serverClock, JackCycleClock::kAvailable)
          << "a stream on JACK keeps to the server's cycle clock, where the build has it";
    }
    EXPECT_TRUE(device.stream_running(Stream::Input));
    EXPECT_FALSE(device.stream_running(Stream::Output));
    station.stop_audio();
  }
}

// Fails the test (by aborting the process) if the guarded code hangs.
class Watchdog {
 public:
  explicit Watchdog(std::chrono::seconds limit, const char* what)
      : thread_([this, limit, what] {
          std::unique_lock lock(mutex_);
          if (!cv_.wait_for(lock, limit, [this] { return done_; })) {
            std::fprintf(stderr, "watchdog: %s did not finish within %lld s\n", what,
                         static_cast<long long>(limit.count()));
            std::abort();
          }
        }) {}
  ~Watchdog() {
    {
      std::lock_guard lock(mutex_);
      done_ = true;
    }
    cv_.notify_all();
    thread_.join();
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool done_ = false;
  std::thread thread_;
};

TEST(RealAudio, AThousandSwitchesWhileTheStreamsRun) {
  REQUIRE_JACK("QUORVEL_JACK_SERVER", server, jackDevice);
  PortAudioDevice device;
  device.set_quiet_start(true);
  device.set_client_name("qstress" + std::to_string(getpid()));
  HeadlessUi window;
  StationDriver station{StationPorts{&device}, window};
  StopStreams stopStreams{device};
  Watchdog watchdog(900s, "a thousand switches");

  ASSERT_TRUE(station.use_sound_device(jackDevice)) << window.messageBoxes.front().second;
  // Let the receiver hear that the channel is clear (Tx refuses otherwise).
  std::this_thread::sleep_for(1s);

  const std::string words = "the quick brown fox jumps over the lazy dog ";
  std::size_t typed = 0;
  int accepted309 = 0;
  const std::size_t framing = transmit_header("", false, 0).size() + transmit_trailer(false).size();
  std::mt19937 random(20261216);
  const int commands[] = {kCmdTx, kCmdRx, kCmdPause};
  for (int i = 0; i < 1000; ++i) {
    if (station.transmit_text().size() < 40) {
      station.transmit_type(words);
      typed += words.size();
    }
    const bool wasTransmitting = station.status().link == LinkState::Transmitting;
    const int cmd = commands[random() % 3];
    station.command(cmd);
    const LinkState link = station.status().link;
    if (cmd == kCmdTx && !wasTransmitting && link == LinkState::Transmitting) ++accepted309;
    // The streams follow the state at every step.
    const bool tx = link == LinkState::Transmitting, rx = link == LinkState::Receiving;
    ASSERT_EQ(device.stream_running(Stream::Output), tx) << "after command " << cmd << " at step " << i;
    ASSERT_EQ(device.stream_running(Stream::Input), rx) << "after command " << cmd << " at step " << i;
    // Now and then stay long enough for characters to go out.
    if (i % 10 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(random() % 400));
    station.pump();
  }
  station.command(kCmdPause);
  EXPECT_FALSE(device.stream_running(Stream::Input));
  EXPECT_FALSE(device.stream_running(Stream::Output));
  station.pump();

  // Nothing lost or doubled: every character typed or framed either went out
  // (and was echoed) or is still queued.
  const int removed = window.count(UiRequest::TransmitRemoveFirst);
  const std::size_t echoed = window.text(Pane::Receive).size();
  EXPECT_GT(accepted309, 100);
  EXPECT_GT(removed, 20);
  EXPECT_EQ(static_cast<std::size_t>(removed), echoed);  // no CR or BS in the text: all echoed
  EXPECT_EQ(typed + framing * static_cast<std::size_t>(accepted309), removed + station.transmit_text().size());
  station.stop_audio();
  std::fprintf(stderr, "switching: %d transmissions, %d characters sent, %llu underflows, %llu overflows\n",
               accepted309, removed, static_cast<unsigned long long>(device.underflows()),
               static_cast<unsigned long long>(device.overflows()));
}

// jvkmodem transmit --rig rigctld:HOST:PORT keys a rigctld that other
// programs share: rigctl reads PTT on while the tones go out and off once
// the command has ended. A rigctld that crashes meanwhile does not stop the
// transmission; the failed release is printed at the end and gives status 2.
TEST(RealAudio, TransmitKeysASharedRigctld) {
  REQUIRE_JACK("QUORVEL_JACK_SERVER", server, deviceNumber);
  const fs::path dir = fs::temp_directory_path() / ("quorvel_jack_rig_" + server);
  fs::create_directories(dir);
  for (const bool crash : {false, true}) {
    SCOPED_TRACE(crash ? "rigctld crashes" : "rigctld stays");
    RigctldProcess rigctld;
    if (!rigctld.ready()) GTEST_SKIP() << "rigctld could not be started";
    Child tx({JVKMODEM_PATH, "transmit", "--device", jvkmodem_name(deviceNumber), "--client-name", "rigtx", "--rig",
              "rigctld:" + rigctld.address(), "cq cq de g4abc"},
             dir / "tx.out", false);
    ASSERT_GT(tx.pid, 0);
    bool keyed = false;
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (!keyed && std::chrono::steady_clock::now() < deadline && waitpid(tx.pid, nullptr, WNOHANG) == 0) {
      keyed = rigctld.rigctl_ptt() == "1";
      if (!keyed) std::this_thread::sleep_for(100ms);
    }
    EXPECT_TRUE(keyed) << "PTT never read on during the transmission";
    if (crash) {
      rigctld.stop();
      EXPECT_EQ(tx.wait(60s), 2);
      EXPECT_EQ(read_file(tx.err),
                "jvkmodem transmit: rigctld at " + rigctld.address() + ": releasing the radio failed: IO error\n");
      EXPECT_NE(read_file(tx.out).find("cq cq de g4abc"), std::string::npos) << "the whole text went out";
    } else {
      EXPECT_EQ(tx.wait(60s), 0) << read_file(tx.err);
      EXPECT_EQ(rigctld.rigctl_ptt(), "0") << "released at the end";
      EXPECT_EQ(read_file(tx.err), "");
    }
  }
  fs::remove_all(dir);
}

// A radio that never answers (Hamlib's IC-7300 on a pseudo-terminal nobody
// answers on): jvkmodem transmit keys it once, gives it up after the
// deadline and ends with one line, instead of keying it again and again.
TEST(RealAudio, TransmitGivesUpASilentRadioAfterKeyingItOnce) {
  REQUIRE_JACK("QUORVEL_JACK_SERVER", server, deviceNumber);
  PtyPair pty;
  if (!pty.ready()) GTEST_SKIP() << "socat could not make a pseudo-terminal pair";
  const int far = pty.far();
  // The moments at which the far end receives the CI-V command "PTT on".
  const std::string pttOn = "\xFE\xFE\x94\xE0\x1C\x00\x01\xFD";
  std::vector<std::chrono::steady_clock::time_point> keyings;
  std::mutex mutex;
  std::atomic<bool> stop{false};
  std::thread reader([&] {
    std::string got;
    while (!stop) {
      pollfd p{far, POLLIN, 0};
      if (poll(&p, 1, 50) <= 0) continue;
      char buf[256];
      const ssize_t n = read(far, buf, sizeof buf);
      if (n <= 0) continue;
      got.append(buf, static_cast<std::size_t>(n));
      for (std::size_t at; (at = got.find(pttOn)) != std::string::npos; got.erase(0, at + pttOn.size())) {
        std::lock_guard lock(mutex);
        keyings.push_back(std::chrono::steady_clock::now());
      }
    }
  });
  const fs::path dir = fs::temp_directory_path() / ("quorvel_jack_silent_" + server);
  fs::create_directories(dir);
  const auto start = std::chrono::steady_clock::now();
  Child tx({JVKMODEM_PATH, "transmit", "--device", jvkmodem_name(deviceNumber), "--client-name", "silenttx", "--rig",
            "hamlib:3073:" + pty.near_device() + ":19200", "cq cq cq de g4abc g4abc g4abc"},
           dir / "tx.out", false);
  ASSERT_GT(tx.pid, 0);
  const int status = tx.wait(90s);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  stop = true;
  reader.join();
  EXPECT_EQ(status, 2);
  EXPECT_LT(seconds, 30.0);
  const std::string err = read_file(tx.err);
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  EXPECT_NE(err.find("no answer within"), std::string::npos) << err;
  // One keying: Hamlib may repeat its command within the one attempt.
  std::lock_guard lock(mutex);
  for (const auto& k : keyings) EXPECT_LT(k - keyings.front(), 3s) << "keyed again after the radio was given up";
  fs::remove_all(dir);
}

// Every signal that ends a session (Ctrl-C, SIGTERM, a closed terminal or
// a dropped ssh session: SIGHUP, SIGQUIT) stops `jvkmodem transmit` in the
// middle of a transmission through PAUSE: rigctld reads PTT off afterwards,
// the command says which signal ended it and exits with status 2. The same
// signals end `jvkmodem receive` with status 0.
TEST(RealAudio, EveryEndingSignalReleasesTheRadioAndEndsCleanly) {
  REQUIRE_JACK("QUORVEL_JACK_SERVER", server, deviceNumber);
  const fs::path dir = fs::temp_directory_path() / ("quorvel_jack_signal_" + server);
  fs::create_directories(dir);
  const std::string dev = jvkmodem_name(deviceNumber);
  const std::pair<int, const char*> signals[] = {
      {SIGINT, "SIGINT"}, {SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"}, {SIGQUIT, "SIGQUIT"}};
  for (const auto& [sig, name] : signals) {
    SCOPED_TRACE(name);
    RigctldProcess rigctld;
    if (!rigctld.ready()) GTEST_SKIP() << "rigctld could not be started";
    // Long enough to be on the air for a minute.
    std::string text;
    for (int i = 0; i < 20; ++i) text += "cq cq de g4abc ";
    Child tx({JVKMODEM_PATH, "transmit", "--device", dev, "--client-name", "sigtx", "--rig",
              "rigctld:" + rigctld.address(), text},
             dir / "tx.out", false);
    ASSERT_GT(tx.pid, 0);
    bool keyed = false;
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (!keyed && std::chrono::steady_clock::now() < deadline && waitpid(tx.pid, nullptr, WNOHANG) == 0) {
      keyed = rigctld.rigctl_ptt() == "1";
      if (!keyed) std::this_thread::sleep_for(100ms);
    }
    ASSERT_TRUE(keyed) << "PTT never read on: " << read_file(tx.err);
    kill(tx.pid, sig);
    EXPECT_EQ(tx.wait(30s), 2) << read_file(tx.err);
    EXPECT_EQ(rigctld.rigctl_ptt(), "0") << "the radio was left keyed";
    EXPECT_EQ(read_file(tx.err), std::string("jvkmodem transmit: interrupted by ") + name + "\n");

    Child rx({JVKMODEM_PATH, "receive", "--device", dev, "--client-name", "sigrx"}, dir / "rx.out", false);
    ASSERT_TRUE(wait_for_port(server, "sigrx:in_0", 30s)) << read_file(dir / "rx.out.err");
    kill(rx.pid, sig);
    EXPECT_EQ(rx.wait(30s), 0) << read_file(dir / "rx.out.err");
  }
  fs::remove_all(dir);
}

}  // namespace
}  // namespace quorvel
