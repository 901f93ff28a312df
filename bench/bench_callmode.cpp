// The selective-calling receive step: cost of one ordinary character and of
// a whole request sentence (header, heard log record, dispatch, reply).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "callmode/callmode.h"
#include "callmode/crc8.h"
#include "station/station.h"

namespace {

using namespace quorvel;
namespace fs = std::filesystem;

// Names the station b1 with its own check, sets the signal level to 100 and switches CallMode on.
// It then empties the window model, so the timed loops start with nothing pending.
struct Rig {
  explicit Rig(const fs::path& folder) : station(StationPorts{.folder = folder}) {
    station.setup.profile.callsign = "b1";
    station.callMode.ownCheck = call_check("b1");
    station.receiver.SignalLevel = 100;
    station.command(kCmdCallModeOnOff);
    station.ui().clear();
  }
  Station station;
};

fs::path bench_folder() {
  // The process id keeps concurrent runs from sharing one folder.
  const fs::path p = fs::temp_directory_path() / ("quorvel_bench_cm_" + std::to_string(::getpid()));
  fs::create_directories(p);
  return p;
}

void BM_ReceiveCharInSentence(benchmark::State& state) {
  const fs::path folder = bench_folder();
  Rig rig(folder);
  const std::string header = " \na1:" + call_check_text("a1");
  // The header goes in before timing, so each timed character falls inside a sentence from a1.
  for (unsigned char c : header) on_received_char(rig.station, c);
  const std::string text = "the quick brown fox jumps over the lazy dog b1 cqcqcq: 0123456789\n";
  std::size_t i = 0;
  for (auto _ : state) {
    on_received_char(rig.station, static_cast<unsigned char>(text[i]));
    // Wraps to the start of the text, so the characters repeat for as many iterations as the
    // benchmark runs.
    if (++i == text.size()) i = 0;
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
  fs::remove_all(folder);
}
BENCHMARK(BM_ReceiveCharInSentence);

void BM_RequestSentence(benchmark::State& state) {
  const fs::path folder = bench_folder();
  Rig rig(folder);
  const std::string sentence = " \na1:" + call_check_text("a1") + "b1? how copy  \b  ";
  for (auto _ : state) {
    for (unsigned char c : sentence) on_received_char(rig.station, c);
    // Untimed: replaces the transmit text with nothing over a range of 1 << 20 and empties the
    // window model, so every iteration starts from the same state.
    state.PauseTiming();
    rig.station.transmit_edit(0, 1 << 20, "");
    rig.station.ui().clear();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
  fs::remove_all(folder);
}
BENCHMARK(BM_RequestSentence);

}  // namespace

BENCHMARK_MAIN();
