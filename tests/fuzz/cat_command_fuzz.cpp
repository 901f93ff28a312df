// The CAT commands of the "PTT/CAT settings": the transmit and receive
// command texts (as the SetupFile holds them) and the Hamlib choices (their
// own file and the command-line form). The input is split at its first two
// line feeds: transmit command, receive command, Hamlib text.
//
// The station keys a memory serial line with the commands from the file;
// what it writes is compared with an independent reading of the text: a
// command without an upper-case hexadecimal digit goes out as it stands,
// any other as the bytes of its pairs of hexadecimal digits. Hamlib texts
// that read must read back the same after writing.
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/clock.h"
#include "common/commands.h"
#include "station/driver.h"
#include "station/headless_ui.h"
#include "station/setup_file.h"
#include "station/station.h"
#include "tests/fuzz/fuzz_support.h"
#include "station/rig_control.h"
#include "rig/serial_line.h"

namespace {

using namespace quorvel;

std::vector<std::uint8_t> expected_bytes(const std::string& command) {
  if (command.find_first_of("0123456789ABCDEF") == std::string::npos) return {command.begin(), command.end()};
  std::vector<std::uint8_t> out;
  for (std::size_t i = 0; i + 1 < command.size() && out.size() < 80; i += 2) {
    const char pair[3] = {command[i], command[i + 1], 0};
    out.push_back(static_cast<std::uint8_t>(std::strtol(pair, nullptr, 16) & 0xFF));
  }
  return out;
}

struct Rig {
  fuzz::ScratchFolder folder{"quorvel_fuzz_cat"};
  VirtualClock clock;
  MemorySerialLine serial;
  HeadlessUi ui;
  StationDriver driver{StationPorts{.serial = &serial, .clock = &clock, .folder = folder.path()}, ui};
};

// The writes of one key or unkey: the last write event after `from`.
std::vector<std::vector<std::uint8_t>> writes(const MemorySerialLine& line, std::size_t from) {
  std::vector<std::vector<std::uint8_t>> out;
  for (std::size_t i = from; i < line.events.size(); ++i)
    if (line.events[i].kind == MemorySerialLine::Event::Write) out.push_back(line.events[i].bytes);
  return out;
}

void check_hamlib(std::string_view text) {
  HamlibSettings settings;
  std::string note;
  if (parse_hamlib_text(text, settings, note)) {
    FUZZ_CHECK(note.empty());
    const std::string written = format_hamlib_text(settings);
    HamlibSettings again;
    FUZZ_CHECK(parse_hamlib_text(written, again, note));
    FUZZ_CHECK(again == settings);
    (void)describe_hamlib(settings);
    (void)hamlib_settings_problem(settings);
  } else {
    FUZZ_CHECK(!note.empty());
    FUZZ_CHECK(note.find('\n') == std::string::npos);
    FUZZ_CHECK(settings == HamlibSettings{});
  }
  HamlibSettings option;
  std::string error;
  // The message quotes the operator's own command-line text as given.
  if (!parse_rig_option(text, option, error)) FUZZ_CHECK(!error.empty());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Rig* rig = [] {
    auto* r = new Rig;
    Station& st = r->driver.station_internals();
    st.setup = default_setup_values();
    st.receiver.SquelchLevel = 425;
    st.receiver.SignalLevel = 500;  // a clear channel: the transmit command goes ahead
    r->driver.hold_posted_clicks(true);
    r->driver.ptt_cat_choose(PttMethod::CatFromFile);
    FUZZ_CHECK(r->driver.ptt_cat_apply(3, "COM3", -1));
    return r;
  }();
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t first = input.find('\n');
  const std::string tx(input.substr(0, first));
  std::string rx;
  std::string_view hamlib;
  if (first != std::string_view::npos) {
    const std::size_t second = input.find('\n', first + 1);
    rx = std::string(
        input.substr(first + 1, second == std::string_view::npos ? std::string_view::npos : second - first - 1));
    if (second != std::string_view::npos) hamlib = input.substr(second + 1);
  }

  Station& s = rig->driver.station_internals();
  {
    std::lock_guard lock(s.mutex);
    s.setup.profile.catTxCommand = tx;
    s.setup.profile.catRxCommand = rx;
  }
  rig->driver.ptt_cat_dialog_closed();
  rig->serial.events.clear();
  rig->driver.command(kCmdTx);
  const auto keyed = writes(rig->serial, 0);
  const std::size_t mark = rig->serial.events.size();
  rig->driver.command(kCmdRx);
  const auto released = writes(rig->serial, mark);
  rig->driver.pump();
  // One write of the command's bytes; a command of no bytes writes nothing.
  const auto one_write_of = [](const std::vector<std::vector<std::uint8_t>>& w, const std::vector<std::uint8_t>& bytes) {
    return bytes.empty() ? w.empty() : w.size() == 1 && w[0] == bytes;
  };
  FUZZ_CHECK(one_write_of(keyed, expected_bytes(tx)));
  FUZZ_CHECK(one_write_of(released, expected_bytes(rx)));
  rig->driver.station_internals().transmit_edit(0, 1 << 30, "");
  rig->ui.clear_requests();

  check_hamlib(hamlib);
  return 0;
}
