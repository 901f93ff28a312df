#include "callmode/callmode.h"

#include "station/station.h"

namespace quorvel {

void on_received_char(Station& station, int c) {
  (void)station;
  (void)c;
}

}  // namespace quorvel
