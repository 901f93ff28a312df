// Spectral primitives of the receiver: the analysis window and in-place
// radix-2 FFTs on split real/imaginary float arrays. No allocation, no state.
#pragma once

namespace quorvel {

// Blackman-style window for the 4096-sample frame, with the shortened angle
// constants the receiver was tuned with.
float analysis_window(int i);

// Forward DFT of (re, im), n a power of two, in place, unscaled.
void complex_fft(int n, float* re, float* im);

// Forward DFT of the n real samples in re; im's content is ignored. Returns
// the complete n-point spectrum (both halves) in re and im.
void real_fft(int n, float* re, float* im);

// Builds the transforms' tables (done anyway on first use); lets a station
// do it before its audio thread starts.
void prepare_fft_tables();

}  // namespace quorvel
