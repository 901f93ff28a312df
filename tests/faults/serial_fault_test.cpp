// A serial device that disappears while the radio is keyed: the far end of
// a pseudo-terminal pair goes away in the middle of a transmission.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "audio/simulated_audio.h"
#include "station/headless_ui.h"
#include "station/station.h"
#include "tests/support/play_out.h"
#include "tests/faults/fault_child.h"
#include "tests/rig/pty_pair.h"
#include "station/rig_control.h"
#include "rig/termios_serial_line.h"
#include "tests/support/station_setup.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;

// Keying errors are not reported: the transmission goes on to its end, the
// station returns to receive, later transmissions and the closing of the
// port work the same quiet way, and nothing hangs.
TEST(SerialFault, APortThatDisappearsMidTransmissionIsIgnoredWithoutHanging) {
  auto pty = std::make_unique<PtyPair>();
  if (!pty->ready()) GTEST_SKIP() << "socat could not make a pseudo-terminal pair";
  pty->far();
  const std::string device = pty->near_device();
  const std::string result = faults::run_in_child(
      [&] {
        std::string problems;
        auto expect = [&](bool ok, const char* what) {
          if (!ok) problems += std::string(what) + "\n";
        };
        SimulatedAudioDevice audio;
        TermiosSerialLine line;
        Station s(StationPorts{&audio, &line, nullptr, fs::temp_directory_path()});
        HeadlessUi ui;
        s.setup.profile.callsign = "G4ABC";
        use_9600_8n1_and_a_clear_channel(s);
        audio.initialize();
        audio.open_stream(Stream::Input, 0, 0, &s);
        audio.open_stream(Stream::Output, 0, 0, &s);
        audio.start_stream(Stream::Input);
        ptt_cat_choose(s, PttMethod::Cat);
        if (!ptt_cat_apply(s, 3, device, 12)) return std::string("the pseudo-terminal did not open");
        ptt_cat_dialog_closed(s);
        s.transmit_type("cq cq cq de g4abc");
        s.command(kCmdTx);
        expect(pty->read_far(3) == PtyPair::Bytes{'T', 'X', ';'}, "keyed by CAT");
        pty.reset();  // socat ends: both ends of the pair are gone
        expect(play_until_receiving(s, audio, ui), "the transmission ends and the station receives");
        expect(s.transmit_text().empty(), "the whole text went out");
        s.transmit_type("again");
        s.command(kCmdTx);
        expect(play_until_receiving(s, audio, ui), "a later transmission ends too");
        s.command(kCmdPause);
        close_radio_ports(s);
        s.ui().deliver(ui);
        expect(ui.messageBoxes.empty(), "no message is shown");
        return problems;
      },
      60);
  EXPECT_EQ(result, "");
}

}  // namespace
}  // namespace quorvel
