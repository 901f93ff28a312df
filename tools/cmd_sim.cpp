#include <stdlib.h>
#include <unistd.h>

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

double speed_of(float factor) {
  if (factor == 1.5f) return 4.5;
  if (factor == 2.0f) return 3.0;
  if (factor == 3.0f) return 2.0;
  return 6.0;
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
        {"speed", speed_of(st.speedFactor)},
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
  CLI::App* cmd = app.add_subcommand("sim", "Run a scenario on the simulated band; the outcome as JSON on standard output");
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
    // A fresh folder of our own (mkdtemp), never one found in place.
    std::error_code ec;
    std::string pattern = (fs::temp_directory_path(ec) / "jvkmodem_sim_XXXXXX").string();
    if (ec || !::mkdtemp(pattern.data())) {
      std::cerr << "jvkmodem sim: cannot make a working folder in the temporary directory\n";
      status = 2;
      return;
    }
    const fs::path root = pattern;
    {
      SimulatedBand band(scenario, root);
      band.run();
      if (*panes) {
        for (auto& m : band.members())
          std::cout << "---- " << m->config.name << " (" << m->config.callsign << "), ReceivePane ----\n"
                    << cp1252_to_utf8(m->ui.paneText[Pane::Receive]) << "\n";
      } else {
        std::cout << outcome(band).dump(2) << '\n';
      }
    }
    fs::remove_all(root, ec);
  });
}

}  // namespace quorvel
