// The delay from a character the station prints to the character in the
// ReceivePane of the real window: the character handed over by an audio
// thread, the window woken through the driver's descriptor, the request made
// and delivered in the pump, the insertion. Measured on the echo of a sent
// character (the tone generator's taking is reported on the window thread
// exactly as a character the receiver decided on the input thread is
// printed there). Qt's offscreen platform; manual time per character.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTextDocument>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>
#include <unistd.h>
#include <vector>

#include "audio/simulated_audio.h"
#include "common/clock.h"
#include "common/commands.h"
#include "station/driver.h"
#include "rig/serial_line.h"
#include "ui/main_window.h"
#include "ui/program.h"
#include "ui/receive_pane.h"
#include "ui/transmit_pane.h"

namespace {

using namespace quorvel;
using Clock = std::chrono::steady_clock;

std::atomic<bool> taken{false};
std::atomic<Clock::rep> takenAt{0};

void on_taken(void*, std::uint8_t) {
  if (!taken.exchange(true)) takenAt.store(Clock::now().time_since_epoch().count());
}

void BM_PrintedCharacterToPane(benchmark::State& state) {
  namespace fs = std::filesystem;
  const fs::path folder = fs::temp_directory_path() / ("quorvel_bench_window_" + std::to_string(::getpid()));
  fs::create_directories(folder);
  SimulatedAudioDevice audio;
  VirtualClock clock;
  MemorySerialLine serial;
  ProgramOptions o;
  o.folder = folder;
  o.audio = &audio;
  o.clock = &clock;
  o.serial = &serial;
  o.catchSignals = false;
  o.pttCatDialog = [] {};
  o.soundcardDialog = [] { return false; };
  o.endWithoutSound = [] { return true; };
  {
    Program program(o);
    program.start();
    StationDriver& driver = program.driver();
    driver.set_signal_level(480);  // a quiet channel
    driver.set_taken_observer(on_taken, nullptr);
    std::string text;
    // Lines as an operator types them (a pane is laid out line by line).
    while (text.size() < 20000) text += "the quick brown fox jumps over the lazy dog 0123456789\n";
    program.window().transmit_pane()->insertPlainText(QString::fromStdString(text));
    program.window().route(kCmdTx);
    QTextDocument* pane = program.window().receive_pane()->document();
    std::vector<float> buffer(128);
    for (auto _ : state) {
      const int before = pane->characterCount();
      taken = false;
      std::thread output([&] {
        while (!taken.load()) audio.run_output(buffer.data(), 64);
      });
      while (pane->characterCount() == before) QApplication::processEvents(QEventLoop::WaitForMoreEvents);
      const auto now = Clock::now().time_since_epoch().count();
      output.join();
      state.SetIterationTime(std::chrono::duration<double>(Clock::duration(now - takenAt.load())).count());
    }
    driver.set_taken_observer(nullptr, nullptr);
  }
  fs::remove_all(folder);
}
BENCHMARK(BM_PrintedCharacterToPane)->UseManualTime()->Iterations(2000)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
