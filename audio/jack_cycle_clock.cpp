/*
 * Reads a running JACK server's cycle start and period through a client of its own, which is
 * opened without starting a server and never activated. The pointer is atomic, and each reader
 * returns 0 once it finds the client gone.
 */
#include "audio/jack_cycle_clock.h"

#include <jack/jack.h>

namespace quorvel {

JackCycleClock::~JackCycleClock() { close(); }

bool JackCycleClock::open(const std::string& clientName) {
  if (is_open()) return true;
  jack_status_t status{};
  // JackNoStartServer makes this fail when no server runs instead of launching one; `status` is
  // not examined.
  jack_client_t* client = jack_client_open(clientName.c_str(), JackNoStartServer, &status);
  if (!client) return false;
  client_.store(client, std::memory_order_release);
  return true;
}

void JackCycleClock::close(bool serverGone) {
  // The exchange hands the client to one caller only, so two closes never close it twice.
  void* client = client_.exchange(nullptr, std::memory_order_acq_rel);
  if (client && !serverGone) jack_client_close(static_cast<jack_client_t*>(client));
}

std::uint32_t JackCycleClock::cycle_start() const {
  void* client = client_.load(std::memory_order_acquire);
  return client ? jack_last_frame_time(static_cast<jack_client_t*>(client)) : 0;
}

std::uint32_t JackCycleClock::period() const {
  void* client = client_.load(std::memory_order_acquire);
  return client ? jack_get_buffer_size(static_cast<jack_client_t*>(client)) : 0;
}

}  // namespace quorvel
