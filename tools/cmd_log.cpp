// jvkmodem log: one contact into the logbook and to the loggers on the
// network, as the window's "Log QSO" dialog does it, for scripts.
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>

#include "logbook/adif.h"
#include "logbook/logger_link.h"
#include "logbook/logger_settings.h"
#include "logbook/qso_form.h"
#include "modem/text_codec.h"
#include "station/setup_file.h"
#include "tools/commands.h"

namespace quorvel {

namespace {

namespace fs = std::filesystem;

struct LogOptions {
  // Both reports default to "599" when the options are left out.
  std::string call, freq, rstSent = "599", rstReceived = "599";
  std::string name, qth, grid, comment, folder, udp;
  bool noUdp = false;
};

// The window's data folder: $XDG_DATA_HOME/quorvel, else
// ~/.local/share/quorvel. Empty when neither variable is set.
fs::path default_folder() {
  // XDG_DATA_HOME counts only when it starts with '/'; a relative or empty value falls through to
  // HOME, so HOME=/home/op gives /home/op/.local/share/quorvel.
  if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data == '/') return fs::path(data) / "quorvel";
  if (const char* home = std::getenv("HOME"); home && *home) return fs::path(home) / ".local/share/quorvel";
  return {};
}

// Prints the one line and gives status 2.
int refuse(const std::string& why) {
  std::cerr << "jvkmodem log: " << why << '\n';
  return 2;
}

int run_log(const LogOptions& o) {
  // Every value is checked before anything is written or sent.
  fs::path folder = o.folder.empty() ? default_folder() : fs::path(o.folder);
  if (folder.empty()) return refuse("no folder given and no HOME to find the program's folder");
  std::error_code ec;
  // Only the default folder is created; a folder given with --folder must already exist. A failed
  // creation is not reported here but shows up in the is_directory check.
  if (o.folder.empty()) fs::create_directories(folder, ec);
  if (!fs::is_directory(folder, ec)) return refuse("the folder " + folder.string() + " does not exist");

  std::string note;
  // A note from loading the settings is shown but does not stop the command.
  LoggerSettings settings = load_logger_settings(folder, note);
  if (!note.empty()) std::cerr << "jvkmodem log: " << note << '\n';
  // --no-udp and --udp cannot both be given (excludes); with neither, the UDP settings of the
  // settings file stand as they are.
  if (o.noUdp) {
    settings.udpOn = false;
  } else if (!o.udp.empty()) {
    std::string error;
    if (!parse_host_port(o.udp, settings.udpHost, settings.udpPort, error)) return refuse("--udp: " + error);
    settings.udpOn = true;
  }

  // This station's callsign, from the window's settings when they are there.
  std::string station;
  // With no setup file, or one that fails to load, the station's callsign stays empty and
  // qso_from_form gets it that way.
  if (fs::exists(setup_file_path(folder), ec)) {
    SetupValues values;
    if (load_setup(folder, values)) station = cp1252_to_utf8(values.profile.callsign);
  }

  // One clock reading serves as both times on and off and as the time passed to the logbook
  // append.
  const std::int64_t now = static_cast<std::int64_t>(std::time(nullptr));
  QsoForm form;
  form.call = o.call;
  form.timeOn = form.timeOff = utc_text(now);
  form.frequency = o.freq;
  form.mode = settings.adifMode;
  form.submode = settings.adifSubmode;
  form.rstSent = o.rstSent;
  form.rstReceived = o.rstReceived;
  form.name = o.name;
  form.qth = o.qth;
  form.grid = o.grid;
  form.comment = o.comment;
  QsoRecord record;
  std::string problem;
  // qso_from_form is where the form's fields are checked; a problem it finds is printed as the
  // refusal.
  if (!qso_from_form(form, station, record, problem)) return refuse(problem);

  // The record is in the logbook before any logger message goes out, and the link's own outcome
  // does not change the status.
  if (!append_to_logbook(folder, record, now, problem)) return refuse(problem);
  if (settings.udpOn) {
    LoggerLink link(settings);
    link.qso_logged(record);
    // The link is given the chance to send its pending message before it is closed.
    link.flush(2000);
    link.close();
  }
  std::cout << "logged " << record.call << " at " << utc_text(record.timeOn) << " UTC";
  // frequencyMhz is optional: without a usable --freq the line has no frequency or band.
  if (record.frequencyMhz)
    std::cout << " on " << adif_frequency(*record.frequencyMhz) << " MHz (" << adif_band(*record.frequencyMhz) << ")";
  std::cout << " in " << logbook_path(folder).string() << '\n';
  return 0;
}

}  // namespace

void add_log_command(CLI::App& app, int& status) {
  auto o = std::make_shared<LogOptions>();
  CLI::App* log = app.add_subcommand(
      "log", "Log one contact: a record appended to Logbook.adi and the messages to loggers on the network");
  add_example(log, "jvkmodem log --call DK7XY --freq 7.044 --rst-sent 579 --name Hans --grid JO62qm");
  log->add_option("--call", o->call, "the other station's callsign")->required();
  log->add_option("--freq", o->freq, "the dial frequency in MHz (7.044); none: no FREQ and BAND");
  log->add_option("--rst-sent", o->rstSent, "the report given (599)");
  log->add_option("--rst-rcvd", o->rstReceived, "the report received (599)");
  log->add_option("--name", o->name, "the operator's name");
  log->add_option("--qth", o->qth, "the station's location");
  log->add_option("--grid", o->grid, "the station's Maidenhead locator (JO62qm)");
  log->add_option("--comment", o->comment, "a comment");
  log->add_option("--folder", o->folder,
                  "the program's folder holding Logbook.adi and the settings (the window's: ~/.local/share/quorvel)");
  CLI::Option* udp =
      log->add_option("--udp", o->udp, "send the logger messages to HOST:PORT (the logging settings' place)");
  log->add_flag("--no-udp", o->noUdp, "send no logger messages")->excludes(udp);
  log->callback([o, &status] { status = run_log(*o); });
}

}  // namespace quorvel
