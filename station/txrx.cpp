#include "station/txrx.h"

#include <cstdio>

#include "callmode/crc8.h"
#include "station/station.h"
#include "station/rig_control.h"

namespace quorvel {

namespace {

void show(Station& s, Picture tx, Picture rx, Picture pause) {
  s.ui().show_picture(kCmdTx, tx);
  s.ui().show_picture(kCmdRx, rx);
  s.ui().show_picture(kCmdPause, pause);
}

void set_state(Station& s, int transmitting, int receiving, int paused) {
  s.txrx.transmitting.store(transmitting);
  s.txrx.receiving.store(receiving);
  s.txrx.paused.store(paused);
}

// Stream starts and stops; the station's mutex is never held here, because
// a stop waits for the callback, which may take it.
void start_stream(Station& s, Stream stream) {
  if (AudioDevice* audio = s.ports().audio) (void)audio->start_stream(stream);
}
void stop_stream(Station& s, Stream stream) {
  if (AudioDevice* audio = s.ports().audio) (void)audio->stop_stream(stream);
}

}  // namespace

std::string transmit_header(const std::string& callsign, bool active, std::uint8_t check) {
  std::string h = " \n" + callsign + ":";
  if (active) {
    char digits[3];
    std::snprintf(digits, sizeof digits, "%02x", check);
    h += digits;
  }
  return h;
}

std::string transmit_trailer(bool active) { return active ? std::string("  \b  ") : std::string("\n "); }

void start_transmit(Station& s) {
  if (s.txrx.transmitting.load()) return;
  // A signal stronger than the squelch is on the channel (smaller is stronger).
  if (s.receiver.SignalLevel.load() < s.receiver.SquelchLevel.load()) return;
  show(s, Picture::TxOn, Picture::RxOff, Picture::PauseOff);
  set_state(s, 1, 0, 0);
  const bool active = s.callMode.active.load();
  {
    std::lock_guard lock(s.mutex);
    const std::string& callsign = s.setup.profile.callsign;
    if (active) s.callMode.ownCheck = call_check(callsign);
    const std::string header = transmit_header(callsign, active, s.callMode.ownCheck);
    const std::string trailer = transmit_trailer(active);
    s.transmitQueue.edit(
        [&](std::string& queue, int) {
          // Once the window has applied every earlier request its pane holds
          // what the queue holds, so the trailer goes at header + queue length.
          const int end = static_cast<int>(header.size() + queue.size());
          queue.insert(0, header);
          queue.append(trailer);
          return end;
        },
        [&](int end) {
          s.ui().transmit_edit(0, 0, header, false);
          s.ui().transmit_edit(end, 0, trailer, true);
        });
  }
  s.ui().mouse_move();
  s.ui().focus_transmit_pane();
  // Audio before keying: the generator runs from the moment its stream starts.
  start_stream(s, Stream::Output);
  stop_stream(s, Stream::Input);
  key_radio(s);
  s.ui().stop_timer(Timer::Display);
}

void start_receive(Station& s) {
  if (s.txrx.receiving.load()) return;
  show(s, Picture::TxOff, Picture::RxOn, Picture::PauseOff);
  s.ui().show_picture(kCmdCq, Picture::CqOff);
  set_state(s, 0, 1, 0);
  s.callMode.cqCalling.store(false);
  s.ui().focus_transmit_pane();
  // Drain first, release after.
  stop_stream(s, Stream::Output);
  s.clock().sleep_ms(50);
  start_stream(s, Stream::Input);
  unkey_radio(s);
  s.ui().start_timer(Timer::Display, s.options.waterfallInterval.load());
}

void pause_link(Station& s) {
  if (s.txrx.paused.load()) return;
  show(s, Picture::TxOff, Picture::RxOff, Picture::PauseOn);
  s.ui().show_picture(kCmdCq, Picture::CqOff);
  set_state(s, 0, 0, 1);
  s.callMode.cqCalling.store(false);
  s.ui().focus_transmit_pane();
  stop_stream(s, Stream::Input);
  stop_stream(s, Stream::Output);
  unkey_radio(s);
  s.ui().stop_timer(Timer::Display);
}

}  // namespace quorvel
