// The scenario reader of `jvkmodem sim`: any bytes as the scenario text. A
// refused scenario gets a one-line message naming a field; an accepted one
// keeps every value in the range the band can use, and a band built from it
// (up to three stations) runs its first steps.
#include <cmath>
#include <set>
#include <string>

#include "tests/fuzz/fuzz_support.h"
#include "modem/text_codec.h"
#include "tools/scenario.h"
#include "tools/simulated_band.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quorvel;
  const std::string input(reinterpret_cast<const char*>(data), size);
  Scenario sc;
  std::string error;
  if (!parse_scenario(input, sc, error)) {
    FUZZ_CHECK(!error.empty());
    FUZZ_CHECK(error.find_first_of("\r\n") == std::string::npos);
    return 0;
  }
  FUZZ_CHECK(std::isfinite(sc.duration) && sc.duration > 0.0 && sc.duration <= 7 * 24 * 3600.0);
  FUZZ_CHECK(sc.month >= 1 && sc.month <= 12 && sc.day >= 1 && sc.day <= 31);
  FUZZ_CHECK(!sc.channel.snrDb || std::isfinite(*sc.channel.snrDb));
  FUZZ_CHECK(std::isfinite(sc.channel.offsetHz));
  FUZZ_CHECK(!sc.stations.empty());
  std::set<std::string> names;
  for (const auto& st : sc.stations) {
    FUZZ_CHECK(!st.name.empty() && names.insert(st.name).second);
    FUZZ_CHECK(utf8_to_cp1252(st.callsign).size() <= 79);
    FUZZ_CHECK(st.callsign.find('\0') == std::string::npos);
  }
  for (std::size_t i = 0; i < sc.steps.size(); ++i) {
    FUZZ_CHECK(std::isfinite(sc.steps[i].at) && sc.steps[i].at >= 0.0);
    FUZZ_CHECK(names.count(sc.steps[i].station) == 1);
    if (i > 0) FUZZ_CHECK(sc.steps[i - 1].at <= sc.steps[i].at);
  }
  if (sc.stations.size() <= 3) {
    fuzz::ScratchFolder root("quorvel_fuzz_sim");
    SimulatedBand band(sc, root.path());
    band.advance(std::min(sc.duration, 64 * 8 / 12000.0));
  }
  return 0;
}
