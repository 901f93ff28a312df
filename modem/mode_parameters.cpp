/*
 * Tone k lies k times toneStep bins above 1000 Hz; for k=1 and step 3 that is 1008.7890625 Hz.
 */
#include "modem/mode_parameters.h"

namespace quorvel {

double tone_frequency(const ModeParameters& mode, int k) {
  return static_cast<double>(k) * mode.toneStep * kBinWidthHz + kBaseFrequencyHz;
}

}  // namespace quorvel
