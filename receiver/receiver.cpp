#include "receiver/receiver.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "modem/varicode.h"
#include "receiver/deep_receiver.h"
#include "receiver/fft.h"
#include "modem/mode_parameters.h"

namespace quorvel {

namespace {

constexpr double kAgcTargetD = 0.29;
constexpr double kAgcFloor = 0.0006;
// Without gain control the samples enter the transforms as they come. A
// level this far above full scale (180 dB) is clipped, so that the frame,
// its transform and the squared magnitudes stay finite: beyond it the sums
// of 4096 samples overflow a float and the receiver would hear nothing
// until restarted.
constexpr float kAgcOffLimit = 1e9f;
constexpr double kSlowAveraging = 0.13333333;  // the decimal constant, not 2/15
constexpr float kRatioFloor = 0.0001f;

// Conversion to integer toward zero, saturated at the ends of int so that an
// absurd value can never be undefined behaviour.
int trunc_int(double v) {
  if (std::isnan(v)) return 0;
  if (v >= static_cast<double>(INT_MAX)) return INT_MAX;
  if (v <= static_cast<double>(INT_MIN)) return INT_MIN;
  return static_cast<int>(v);
}

// The analysis window, evaluated once per process.
const std::array<float, kFrameLength>& window_table() {
  static const std::array<float, kFrameLength> table = [] {
    std::array<float, kFrameLength> t{};
    for (int i = 0; i < kFrameLength; ++i) t[static_cast<std::size_t>(i)] = analysis_window(i);
    return t;
  }();
  return table;
}

// Strongest bin of the search range; the lowest bin wins a tie, 0 when no
// bin of the range is above 0.
int find_peak(const std::array<float, kSpectrumBins>& spectrum) {
  float best = 0.0f;
  int bin = 0;
  for (int b = kSearchLowBin; b <= kSearchHighBin; ++b) {
    if (spectrum[static_cast<std::size_t>(b)] > best) {
      best = spectrum[static_cast<std::size_t>(b)];
      bin = b;
    }
  }
  return bin;
}

// spectrum[b] += c * (|frame[b]| - spectrum[b]), the magnitude and the
// increment in double, the increment converted to float before it is added.
void smooth(std::array<float, kSpectrumBins>& spectrum, const SplitFrame& frame, double c) {
  std::size_t b = 0;
#if defined(__SSE2__)
  // Two bins at a time; the same correctly rounded double operations and
  // conversions as the loop below, so the same bits.
  const __m128d cc = _mm_set1_pd(c);
  auto load2 = [](const float* p) {
    return _mm_cvtps_pd(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p))));
  };
  for (; b + 2 <= kSpectrumBins; b += 2) {
    const __m128d re = load2(&frame.re[b]), im = load2(&frame.im[b]);
    const __m128d m = _mm_sqrt_pd(_mm_add_pd(_mm_mul_pd(re, re), _mm_mul_pd(im, im)));
    const __m128 old = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(&spectrum[b])));
    const __m128 increment = _mm_cvtpd_ps(_mm_mul_pd(cc, _mm_sub_pd(m, _mm_cvtps_pd(old))));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(&spectrum[b]), _mm_castps_si128(_mm_add_ps(old, increment)));
  }
#endif
  for (; b < kSpectrumBins; ++b) {
    const double re = frame.re[b], im = frame.im[b];
    const double m = std::sqrt(re * re + im * im);
    const float increment = static_cast<float>(c * (m - spectrum[b]));
    spectrum[b] = spectrum[b] + increment;
  }
}

}  // namespace

void publish_spectrum(ReceiverState& rx) {
  ReceiverArrays& a = *rx.arrays;
  // Never waits for the painter: while it copies, this block's spectrum is
  // not shown (the next one is, a block later).
  const std::unique_lock lock(rx.spectrumMutex, std::try_to_lock);
  if (!lock.owns_lock()) return;
  a.shownSpectrum = a.SmoothedSpectrum;
  a.shownPeakMarks = a.PeakMarks;
}

namespace {
const ModeParameters kDefaultMode;
const ReceiverOptions kDefaultOptions;
const Relaxed<bool> kShortLevelAveraging{false};
}  // namespace

ReceiverState::ReceiverState()
    : arrays(std::make_unique<ReceiverArrays>()),
      mode(&kDefaultMode),
      options(&kDefaultOptions),
      longLevelAveraging(&kShortLevelAveraging),
      deep(std::make_unique<DeepReceiver>()) {
  // Nothing is built lazily on the audio thread.
  prepare_fft_tables();
  (void)window_table();
}

ReceiverState::~ReceiverState() = default;

int process_input_buffer(ReceiverState& rx, const float* interleaved, unsigned long frames) {
  if (interleaved == nullptr || frames == 0) return 0;
  ReceiverArrays& a = *rx.arrays;
  // The decay of the gain control is chosen once per buffer.
  const float decay = rx.options->agcFast.load() ? 0.9995f : 0.9999f;
  // The receiver the operator chose, once per buffer; the deep one starts
  // afresh whenever it is chosen again.
  const bool deep = selected_receiver(rx) == ReceiverKind::Deep;
  if (deep != rx.deepRunning) {
    if (deep) {
      rx.deep->reset();
      rx.PreviousSymbol = 32;  // no character pending
    }
    rx.deepRunning = deep;
  }
  for (unsigned long i = 0; i < frames; ++i) {
    // A NaN or an infinity from the sound card would stay in the gain and
    // the smoothed spectra for ever; it enters as silence instead, so that
    // it costs no more than its own sample.
    const float x = interleaved[2 * i];
    a.BlockBuffer[static_cast<std::size_t>(rx.BlockFill)] = std::isfinite(x) ? x : 0.0f;
    ++rx.BlockFill;
    if (rx.BlockFill >= kBlockLength) {
      if (deep) {
        deep_block_step(rx, decay);
      } else {
        spectrum_step(rx, decay);
        tone_step(rx);
      }
    }
  }
  return 0;
}

void spectrum_step(ReceiverState& rx, float agcDecay) {
  ReceiverArrays& a = *rx.arrays;
  const ReceiverOptions& opt = *rx.options;

  // Gain: a soft attack (a tenth of the way to a louder sample), a hold of
  // 6 samples (1 with fast AGC) counted from each new peak, then decay.
  std::array<float, kBlockLength> block;
  for (std::size_t i = 0; i < kBlockLength; ++i) {
    float x = a.BlockBuffer[i];
    if (!opt.agcOff.load()) {
      const float level = std::fabs(x);
      if (level > rx.AgcPeak) {
        float peak = (9 * rx.AgcPeak + level) / 10;
        // Near the largest float 9 * AgcPeak overflows to infinity, which
        // would silence the receiver for good; there the same sum in double.
        if (!std::isfinite(peak)) peak = static_cast<float>((9.0 * rx.AgcPeak + level) / 10.0);
        rx.AgcPeak = peak;
        rx.AgcHold = opt.agcFast.load() ? 1 : 6;
      }
      x = static_cast<float>(x * kAgcTargetD / std::max(static_cast<double>(rx.AgcPeak), kAgcFloor));
      if (rx.AgcHold == 0) rx.AgcPeak *= agcDecay;
      if (rx.AgcHold > 0) --rx.AgcHold;
    } else {
      x = std::clamp(x, -kAgcOffLimit, kAgcOffLimit);
    }
    block[i] = 4.0f * x;
  }
  // History: every row moves up by one, the new block becomes row 16.
  static_assert(sizeof(a.BlockHistory) == sizeof(float) * kBlockLength * kHistoryRows, "rows are contiguous");
  std::memmove(&a.BlockHistory[0], &a.BlockHistory[1], sizeof(a.BlockHistory[0]) * (kHistoryRows - 1));
  a.BlockHistory[kHistoryRows - 1] = block;

  // The frame is rows 0..15; the newest block enters at the next step.
  const auto& window = window_table();
  for (std::size_t r = 0; r + 1 < kHistoryRows; ++r) {
    const auto& row = a.BlockHistory[r];
    const std::size_t base = r * kBlockLength;
    for (std::size_t i = 0; i < kBlockLength; ++i) {
      a.WindowedFrame.re[base + i] = window[base + i] * row[i];
      a.PlainFrame.re[base + i] = row[i];
    }
  }
  real_fft(kFrameLength, a.WindowedFrame.re.data(), a.WindowedFrame.im.data());
  real_fft(kFrameLength, a.PlainFrame.re.data(), a.PlainFrame.im.data());
  rx.BlockFill = 0;

  const double c = opt.fastSymbolAveraging.load() ? 3 * kSlowAveraging : kSlowAveraging;
  a.PeakMarks.fill(0.0f);
  smooth(a.SmoothedSpectrum, a.WindowedFrame, c);
  smooth(a.PlainSpectrum, a.PlainFrame, c);
}

void level_step(ReceiverState& rx, float ratio) {
  rx.SnrDb = static_cast<float>(20.0 * std::log10(static_cast<double>(ratio)));
  const float reading = rx.SnrReading.load();
  if (rx.longLevelAveraging->load()) {
    rx.SnrAverage = static_cast<float>((rx.SnrAverage + ratio) * 0.95);
    rx.SnrDb = static_cast<float>(20.0 * std::log10(static_cast<double>(rx.SnrAverage)));
    rx.SignalLevel.store(trunc_int(415 - 2.7 * rx.SnrDb));
    rx.SnrReading.store((19 * reading + static_cast<float>(trunc_int(1.15 * rx.SnrDb)) + 5) / 20);
  } else {
    const int level = rx.SignalLevel.load();
    rx.SignalLevel.store(trunc_int((2.0 * level - 2.7 * trunc_int(rx.SnrDb) + 350) / 3));
    rx.SnrReading.store((2 * reading + static_cast<float>(trunc_int(1.15 * rx.SnrDb)) + 5) / 3);
  }
}

void update_speed_estimate(ReceiverState& rx) {
  rx.PlainPeakBin = find_peak(rx.arrays->PlainSpectrum);
  if (rx.PlainPeakBin == rx.PrevPlainPeakBin) {
    ++rx.RunLength;
  } else {
    rx.RunLength = std::max(rx.RunLength, 2);
    const float speed = rx.SpeedEstimate.load();
    rx.SpeedEstimate.store((9 * speed + static_cast<float>(rx.RunLength)) / 10);
    rx.RunLength = 0;
  }
  rx.PrevPlainPeakBin = rx.PlainPeakBin;
}

void detection_step(ReceiverState& rx) {
  ReceiverArrays& a = *rx.arrays;
  const auto& S = a.SmoothedSpectrum;

  // 1. Peak (the plain spectrum's peak is found with the speed estimate).
  rx.PeakBin = find_peak(S);

  // 2. Signal (three bins around the peak) against the rest.
  float total = 0.0f;
  for (std::size_t b = 0; b < kSpectrumBins; ++b) total += S[b];
  const auto p = static_cast<std::size_t>(rx.PeakBin);
  const float below = rx.PeakBin > 0 ? S[p - 1] : 0.0f;
  const float signal = below + S[p] + S[p + 1];
  const float noise = total - signal;
  // No noise at all (an all-zero frame) takes the floor too. The ceiling
  // only keeps an absurd ratio finite.
  float ratio = kRatioFloor;
  if (noise > 0.0f) ratio = static_cast<float>(std::min(static_cast<double>(signal / noise) * 1.4 * 1.4, 3.0e38));
  if (!(ratio >= 0.0001)) ratio = kRatioFloor;

  // 3. Level and reading.
  level_step(rx, ratio);

  // 4. Mark.
  a.PeakMarks[p] = 255.0f;

  // 5. Hit parade and speed.
  if (rx.PeakBin == rx.PrevPeakBin) ++rx.HitCount;
  update_speed_estimate(rx);
  rx.PrevPeakBin = rx.PeakBin;
  // A tone is accepted once it repeated more than hitParadeMinimum times.
  if (rx.HitCount > rx.options->hitParadeMinimum.load()) {
    rx.AcceptedToneBin = rx.PeakBin;
    rx.HitCount = 0;
  }
}

int symbol_from_tone_move(int d, int toneStep) {
  // The nearest whole number of tone steps, halves going upwards.
  int n = static_cast<int>(std::floor(static_cast<double>(d) / toneStep + 0.5));
  if (n < 0) n += 33;
  const int s = n - 1;
  return s < 0 ? -1 : s;
}

int decode_symbol_pair(int p, int s) {
  if (p < 0 || p > 28 || s < 0) return 0;
  if (s <= 28) return VaricodeDecodeTable[static_cast<std::size_t>(p)];  // p was a character alone
  if (s <= 31) return VaricodeDecodeTable[static_cast<std::size_t>(32 * p + s)];
  return 0;  // a symbol above 31 has no cell
}

int filter_received_char(int c) {
  if (c == 163 || c == 215 || c == 177 || c == 247 || c == 176) return c;
  if (c < 8 || c > 127) return 0;
  if (c >= 11 && c <= 30) return 0;
  if (c == 9) return 0;
  return c;
}

void decoding_step(ReceiverState& rx) {
  const int s = symbol_from_tone_move(rx.AcceptedToneBin - rx.PreviousToneBin, rx.mode->toneStep);
  if (s < 0) return;  // no move, no symbol
  deliver_symbol(rx, s);
}

void deliver_symbol(ReceiverState& rx, int s) {
  rx.CurrentSymbol = s;
  const int p = rx.PreviousSymbol;
  // A character is decided in cases "p alone" (p, s <= 28) and "pair"
  // (p <= 28, s 29..31); after a second symbol nothing is decided.
  const bool decided = p <= 28 && s <= 31;
  int c = 0;
  if (decided) c = filter_received_char(decode_symbol_pair(p, s));
  rx.PreviousSymbol = s;

  rx.DecodedChar = c;
  if (decided && rx.sink) rx.sink->char_decided(c, rx.SignalLevel.load(), rx.SnrReading.load());
}

void tone_step(ReceiverState& rx) {
  rx.blockCount.fetch_add(1);
  detection_step(rx);
  publish_spectrum(rx);
  decoding_step(rx);
  // Last action of every block step.
  rx.PreviousToneBin = rx.AcceptedToneBin;
}

void snapshot_spectrum(ReceiverState& rx, float* smoothed, float* peakMarks) {
  const ReceiverArrays& a = *rx.arrays;
  std::lock_guard lock(rx.spectrumMutex);
  if (smoothed) std::copy(a.shownSpectrum.begin(), a.shownSpectrum.end(), smoothed);
  if (peakMarks) std::copy(a.shownPeakMarks.begin(), a.shownPeakMarks.end(), peakMarks);
}

}  // namespace quorvel
