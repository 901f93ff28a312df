#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "tools/commands.h"
#include "tools/scenario.h"
#include "tools/simulated_band.h"
#include "modem/text_codec.h"

namespace quorvel {

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

volatile std::sig_atomic_t gStop = 0;
extern "C" void on_sim_stop_signal(int) { gStop = 1; }

// SIGINT, SIGTERM and SIGHUP end the run between two pieces of virtual time,
// so that the working folder is removed; the old handlers come back at the end.
struct StopSignals {
  static constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
  StopSignals() {
    gStop = 0;
    struct sigaction sa {};
    sa.sa_handler = on_sim_stop_signal;
    sigemptyset(&sa.sa_mask);
    for (std::size_t i = 0; i < std::size(kSignals); ++i) sigaction(kSignals[i], &sa, &old[i]);
  }
  ~StopSignals() {
    for (std::size_t i = 0; i < std::size(kSignals); ++i) sigaction(kSignals[i], &old[i], nullptr);
  }
  struct sigaction old[std::size(kSignals)]{};
};

// The run's working folder, removed however the command ends.
struct WorkFolder {
  fs::path path;
  ~WorkFolder() {
    std::error_code ec;
    if (!path.empty()) fs::remove_all(path, ec);
  }
};

// Runs the band to the scenario's end in pieces of virtual time, looking
// for a stop signal between them. Every piece but the last is a whole
// number of the band's 64-frame steps, so the run ends where one run to the
// end would. Returns false when stopped.
bool run_until_stopped(SimulatedBand& band, double duration) {
  constexpr std::int64_t kPieceFrames = 64 * 100;
  const std::int64_t total = std::llround(duration * 12000.0);
  for (std::int64_t done = 0; done < total; done += kPieceFrames) {
    if (gStop) return false;
    band.advance(static_cast<double>(std::min(kPieceFrames, total - done)) / 12000.0);
  }
  return !gStop;
}

json outcome(SimulatedBand& band) {
  json stations = json::array();
  for (auto& mp : band.members()) {
    auto& m = *mp;
    StationDriver& d = *m.driver;
    const StationStatus st = d.status();
    json heard = json::array();
    for (const auto& e : m.ui.heardList) heard.push_back(cp1252_to_utf8(e));
    json files = json::object();
    std::vector<fs::path> names;
    for (const auto& entry : fs::directory_iterator(m.folder))
      if (entry.is_regular_file()) names.push_back(entry.path());
    std::sort(names.begin(), names.end());
    for (const auto& p : names) {
      std::ifstream in(p, std::ios::binary);
      std::ostringstream content;
      content << in.rdbuf();
      files[cp1252_to_utf8(p.filename().string())] = cp1252_to_utf8(content.str());
    }
    json transmissions = json::array();
    for (const auto& t : m.transmissions) {
      json tj = {{"start", t.start}, {"text", cp1252_to_utf8(t.text)}};
      tj["end"] = t.end < 0 ? json(nullptr) : json(t.end);
      transmissions.push_back(tj);
    }
    stations.push_back({
        {"name", m.config.name},
        {"callsign", m.config.callsign},
        {"receive_pane", cp1252_to_utf8(m.ui.paneText[Pane::Receive])},
        {"monitor_pane", cp1252_to_utf8(m.ui.paneText[Pane::Monitor])},
        {"rxfile_pane", cp1252_to_utf8(m.ui.paneText[Pane::RxFile])},
        {"transmit_pane", cp1252_to_utf8(d.transmit_text())},
        {"heard_list", heard},
        {"speed", Speed::from_factor(st.speedFactor).value_or(Speed{}).baud()},
        {"callmode", st.callModeOn},
        {"active", st.active},
        {"files", files},
        {"transmissions", transmissions},
    });
  }
  json events = json::array();
  for (const auto& e : band.events()) {
    json ej = {{"t", e.t}, {"station", e.station}, {"kind", e.kind}};
    if (!e.detail.empty()) ej["detail"] = cp1252_to_utf8(e.detail);
    events.push_back(ej);
  }
  return {{"stations", stations}, {"events", events}};
}

}  // namespace

void add_sim_command(CLI::App& app, int& status) {
  auto path = std::make_shared<std::string>();
  auto panes = std::make_shared<bool>(false);
  CLI::App* cmd =
      app.add_subcommand("sim", "Run a scenario on the simulated band; the outcome as JSON on standard output");
  add_example(cmd, "jvkmodem sim --panes scripts/demo_band.json");
  cmd->add_option("scenario", *path, "scenario file (JSON), - for standard input")->required();
  cmd->add_flag("--panes", *panes, "print what each station's ReceivePane shows instead of the JSON outcome");
  cmd->callback([path, panes, &status] {
    std::string text;
    if (*path == "-") {
      text.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
    } else {
      std::ifstream in(*path, std::ios::binary);
      if (!in) {
        std::cerr << "jvkmodem sim: cannot read " << *path << '\n';
        status = 2;
        return;
      }
      std::ostringstream ss;
      ss << in.rdbuf();
      text = ss.str();
    }
    Scenario scenario;
    std::string error;
    if (!parse_scenario(text, scenario, error)) {
      std::cerr << "jvkmodem sim: " << error << '\n';
      status = 2;
      return;
    }
    StopSignals signals;
    // A fresh folder of our own (mkdtemp), never one found in place.
    std::error_code ec;
    std::string pattern = (fs::temp_directory_path(ec) / "jvkmodem_sim_XXXXXX").string();
    if (ec || !::mkdtemp(pattern.data())) {
      std::cerr << "jvkmodem sim: cannot make a working folder in the temporary directory\n";
      status = 2;
      return;
    }
    WorkFolder folder{pattern};
    try {
      SimulatedBand band(scenario, folder.path);
      if (!run_until_stopped(band, scenario.duration)) {
        std::cerr << "jvkmodem sim: interrupted\n";
        status = 2;
        return;
      }
      if (*panes) {
        for (auto& m : band.members())
          std::cout << "---- " << m->config.name << " (" << m->config.callsign << "), ReceivePane ----\n"
                    << cp1252_to_utf8(m->ui.paneText[Pane::Receive]) << "\n";
      } else {
        std::cout << outcome(band).dump(2) << '\n';
      }
    } catch (const std::exception& e) {
      // A folder or file of the run that cannot be written (a full disk):
      // one line, and the working folder goes with `folder`.
      std::string what = e.what();
      std::replace(what.begin(), what.end(), '\n', ' ');
      std::cerr << "jvkmodem sim: " << what << '\n';
      status = 2;
    }
    // Whether standard output took it all is checked once every command has
    // ended.
  });
}

}  // namespace quorvel
