// The settings reader: any bytes as the SetupFile. Reading, writing and
// reading again must give the same values, the written file must be stable
// and never found damaged, every stored text must fit its capacity without
// line breaks, the CAT commands are both there and differ or are both
// empty (and a line added or lost above them never moves them), and reading
// the file from disk must give what reading the bytes gives.
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "station/setup_file.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

using namespace quorvel;

bool same(const SetupValues& a, const SetupValues& b) {
  return a.comPort == b.comPort && a.baudRate == b.baudRate && a.parity == b.parity && a.dataBits == b.dataBits &&
         a.stopBits == b.stopBits && a.rigIndex == b.rigIndex && a.waterfallBrightness == b.waterfallBrightness &&
         a.inputDevice == b.inputDevice && a.outputDevice == b.outputDevice &&
         a.profile.callsign == b.profile.callsign && a.profile.qtcMessage == b.profile.qtcMessage &&
         a.profile.qthMessage == b.profile.qthMessage && a.profile.catTxCommand == b.profile.catTxCommand &&
         a.profile.catRxCommand == b.profile.catRxCommand;
}

void check_text(const std::string& t, std::size_t max) {
  FUZZ_CHECK(t.size() <= max);
  FUZZ_CHECK(t.find_first_of(std::string_view("\r\n\0", 3)) == std::string::npos);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  SetupValues first;
  const SetupFileCheck check = parse_setup_text(input, first);
  check_text(first.parity, kShortTextMax);
  check_text(first.profile.callsign, kShortTextMax);
  check_text(first.profile.qtcMessage, kLongTextMax);
  check_text(first.profile.qthMessage, kLongTextMax);
  check_text(first.profile.catTxCommand, kShortTextMax);
  check_text(first.profile.catRxCommand, kShortTextMax);
  // Never a release that is the key command, nor a key without a release.
  FUZZ_CHECK(first.profile.catTxCommand.empty() == first.profile.catRxCommand.empty());
  FUZZ_CHECK(first.profile.catTxCommand.empty() || first.profile.catTxCommand != first.profile.catRxCommand);
  FUZZ_CHECK(!check.catCleared || check.damaged);
  FUZZ_CHECK(check.damaged == !check.reason.empty());

  const std::string written = format_setup_text(first);
  SetupValues second;
  FUZZ_CHECK(!parse_setup_text(written, second).damaged);
  FUZZ_CHECK(same(first, second));
  FUZZ_CHECK(format_setup_text(second) == written);

  // One line added to the written file or lost from it, anywhere above the
  // CAT commands: they are read where they were or not at all, never moved.
  std::vector<std::size_t> starts;  // where each line of `written` begins
  for (std::size_t at = 0; at < written.size(); at = written.find('\n', at) + 1) starts.push_back(at);
  for (std::size_t line = 0; line < 16; ++line) {
    for (const bool added : {true, false}) {
      std::string changed = written;
      if (added)
        changed.insert(starts[line], "an added line\r\n");
      else
        changed.erase(starts[line], starts[line + 1] - starts[line]);
      SetupValues shifted;
      parse_setup_text(changed, shifted);
      FUZZ_CHECK(shifted.profile.catTxCommand.empty() || shifted.profile.catTxCommand == first.profile.catTxCommand);
      FUZZ_CHECK(shifted.profile.catRxCommand.empty() || shifted.profile.catRxCommand == first.profile.catRxCommand);
    }
  }

  // The same bytes from the file.
  static fuzz::ScratchFolder folder("quorvel_fuzz_setup");
  {
    std::ofstream out(setup_file_path(folder.path()), std::ios::binary | std::ios::trunc);
    out.write(input.data(), static_cast<std::streamsize>(input.size()));
  }
  SetupValues fromFile;
  SetupFileCheck fileCheck;
  FUZZ_CHECK(load_setup(folder.path(), fromFile, &fileCheck));
  FUZZ_CHECK(same(fromFile, first));
  FUZZ_CHECK(fileCheck.damaged == check.damaged && fileCheck.catCleared == check.catCleared &&
             fileCheck.reason == check.reason);
  return 0;
}
