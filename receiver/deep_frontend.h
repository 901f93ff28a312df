// The deep receiver's front end: the band around the signal brought to
// complex baseband at 750 Hz, and for every hop of 64 input samples the
// energy spectrum of the last symbol's worth of baseband samples.
//
// Input samples at 12000 Hz pass a fixed complex band-pass filter centred on
// the middle of the tone plan (1140.625 Hz, 257 taps, pass band about
// +-290 Hz) and are decimated by 16. A numerically controlled oscillator at
// the decimated rate then removes the tracked frequency offset, so that the
// tones of the signal fall on the bins of a 512-point transform: bin width
// 750 / 512 = 1.46484375 Hz, one sixth of the tone spacing, tone k of the
// plan on bin 6 * (k - 16) when the offset is right.
//
// The transform window is rectangular and as long as one symbol (128, 192,
// 256 or 384 baseband samples at 6, 4.5, 3 and 2 baud): each tone bin is the
// output of the filter matched to that tone over one symbol. A second
// transform of the same samples weighted by a ramp (ramp_bin) holds the
// part of a tone whose strength or phase changes within the symbol.
#pragma once

#include <array>
#include <complex>
#include <cstddef>
#include <cstdint>

struct fftwf_plan_s;

namespace quorvel {

inline constexpr int kDeepDecimation = 16;
inline constexpr double kDeepRate = 12000.0 / kDeepDecimation;  // 750 Hz
inline constexpr int kDeepFftSize = 512;
inline constexpr double kDeepBinHz = kDeepRate / kDeepFftSize;  // 1.46484375
inline constexpr int kDeepBinsPerTone = 6;
inline constexpr double kDeepCentreHz = 1000.0 + 16 * 8.7890625;
inline constexpr int kDeepHop = 64;  // input samples per hop
inline constexpr int kDeepHopBaseband = kDeepHop / kDeepDecimation;
inline constexpr int kDeepMaxSymbol = 384;  // baseband samples, 2 baud
inline constexpr double kDeepMaxOffsetHz = 150.0;
// Input samples beyond +-kDeepInputLimit enter the filter clipped (a NaN as
// 0), far above any sound a card or a file holds: the filter, the
// transforms and the energies then stay finite whatever comes in (at most
// about 1e30 per bin).
inline constexpr float kDeepInputLimit = 1e12f;

class DeepFrontEnd {
 public:
  DeepFrontEnd();
  ~DeepFrontEnd();
  DeepFrontEnd(const DeepFrontEnd&) = delete;
  DeepFrontEnd& operator=(const DeepFrontEnd&) = delete;

  // Symbol length in baseband samples (at most kDeepMaxSymbol).
  void set_symbol_length(int basebandSamples) { symbolLength_ = basebandSamples; }

  // Forget the input and the oscillator: silence in every ring, no offset.
  void reset();

  // Frequency offset the oscillator removes, Hz (added to kDeepCentreHz).
  // An offset that is not a number or beyond +-kDeepMaxOffsetHz goes back
  // to 0.
  void shift_offset(double hz);
  double offset() const { return offsetHz_; }

  // Takes kDeepHop input samples (clipped to +-kDeepInputLimit), then
  // transforms the last symbol length of baseband samples into |X[b]|^2 for
  // b = 0..511 (bins above 255 are the negative frequencies).
  void hop(const float* samples);

  // Energy of the bin `b` for a possibly negative bin number.
  float bin(int b) const { return energy_[static_cast<std::size_t>(b & (kDeepFftSize - 1))]; }

  // With set_ramp(true), hop() also transforms the same samples weighted by
  // a ramp across the symbol (zero mean, unit mean square): ramp_bin(b) is
  // what a tone whose strength changes within the symbol puts there.
  void set_ramp(bool on) { ramp_ = on; }
  float ramp_bin(int b) const { return rampEnergy_[static_cast<std::size_t>(b & (kDeepFftSize - 1))]; }

 private:
  static constexpr int kTaps = 257;
  static constexpr int kRing = 512;  // input samples kept (twice, for contiguous reads)
  static constexpr int kBaseRing = 1024;

  std::array<float, kTaps> tapRe_{}, tapIm_{};
  std::array<float, 2 * kRing> input_{};
  int inputPos_ = 0;
  std::array<std::complex<float>, 2 * kBaseRing> base_{};
  int basePos_ = 0;
  std::complex<double> rotor_{1.0, 0.0};  // the oscillator, at the decimated rate
  std::complex<double> step_{1.0, 0.0};
  double offsetHz_ = 0.0;
  int symbolLength_ = 128;
  std::uint64_t decimated_ = 0;

  std::complex<float>* fftIn_ = nullptr;
  std::complex<float>* fftOut_ = nullptr;
  fftwf_plan_s* plan_ = nullptr;
  std::array<float, kDeepFftSize> energy_{};
  bool ramp_ = false;
  std::array<float, kDeepFftSize> rampEnergy_{};
};

}  // namespace quorvel
