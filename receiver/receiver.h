// The receiver of one station: input blocks, spectra, tone detection,
// squelch, symbol decoding and the printing of received characters.
//
// Everything runs on the input audio thread inside process_input_buffer. The
// values other threads read are atomics (relaxed order); the spectrum the
// painter shows is handed over under a short lock (snapshot_spectrum). The
// large arrays are allocated once, when the station is made; the audio
// callback allocates nothing and never takes a lock per sample.
#pragma once

#include "common/relaxed.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

namespace quorvel {

struct ModeParameters;
class DeepReceiver;

inline constexpr int kBlockLength = 256;    // samples per block step
inline constexpr int kHistoryRows = 17;     // 16 blocks of frame + the newest
inline constexpr int kFrameLength = 4096;   // analysis frame
inline constexpr int kSpectrumBins = 1328;  // bins 0..1327, up to 3887.7 Hz
inline constexpr int kSearchLowBin = 318;   // peak search range, inclusive
inline constexpr int kSearchHighBin = 466;

// The operator's receiver settings, read by the input thread at every
// buffer or block (the station's options hold them).
struct ReceiverOptions {
  Relaxed<bool> agcOff{false};
  Relaxed<bool> agcFast{false};
  Relaxed<bool> fastSymbolAveraging{true};
  Relaxed<int> hitParadeMinimum{3};
};

// Where the receiver reports each decision (input audio thread): `c` is the
// decided character after the receiver's filter, 0 when the symbols made
// none; with the signal level and SNR reading of that moment. What is
// printed where, and what the selective-calling layer gets, is the sink's
// business.
class ReceiverSink {
 public:
  virtual ~ReceiverSink() = default;
  virtual void char_decided(int c, int signalLevel, float snrReading) = 0;
};

// A 4096-point frame in split form (real and imaginary parts).
struct SplitFrame {
  std::array<float, kFrameLength> re;
  std::array<float, kFrameLength> im;
};

// The receiver's fixed arrays (about 150 kB), made once per station.
struct ReceiverArrays {
  std::array<float, kBlockLength> BlockBuffer{};
  // Row 0 the oldest block, row 16 the newest; samples stored times 4.
  std::array<std::array<float, kBlockLength>, kHistoryRows> BlockHistory{};
  SplitFrame WindowedFrame{};
  SplitFrame PlainFrame{};
  // Exponentially smoothed magnitudes of the windowed and the plain frame.
  std::array<float, kSpectrumBins> SmoothedSpectrum{};
  std::array<float, kSpectrumBins> PlainSpectrum{};
  // 255 at the peak bin of the current block, 0 elsewhere.
  std::array<float, kSpectrumBins> PeakMarks{};
  // The copies the painter reads (guarded by ReceiverState::spectrumMutex).
  std::array<float, kSpectrumBins> shownSpectrum{};
  std::array<float, kSpectrumBins> shownPeakMarks{};
};

struct ReceiverState {
  ReceiverState();
  ~ReceiverState();
  ReceiverState(const ReceiverState&) = delete;
  ReceiverState& operator=(const ReceiverState&) = delete;

  // ---- shared with the window thread (display, call-mode timers, transmit
  // command); relaxed atomics. Smaller SignalLevel means a stronger signal.
  // The display writes SignalLevel back confined to 366..460; the next block
  // continues from whatever it finds here.
  Relaxed<int> SignalLevel{0};
  Relaxed<int> SquelchLevel{425};
  Relaxed<float> SnrReading{0.0f};
  Relaxed<float> SpeedEstimate{0.0f};

  // ---- input audio thread only ----
  int BlockFill = 0;     // samples in BlockBuffer, 0..256
  float AgcPeak = 0.0f;  // the level the gain control follows
  int AgcHold = 0;       // samples left during which AgcPeak does not decay

  int PeakBin = 0, PlainPeakBin = 0;
  int PrevPeakBin = 0, PrevPlainPeakBin = 0;
  int HitCount = 0;         // repeats of the peak since the last acceptance
  int AcceptedToneBin = 0;  // the tone the receiver believes in
  int PreviousToneBin = 0;  // AcceptedToneBin at the end of the previous block step
  int RunLength = 0;        // repeats of the plain peak
  float SnrDb = 0.0f;
  float SnrAverage = 0.0f;  // leaky sum of the ratio, used while Active

  int CurrentSymbol = 0;
  int PreviousSymbol = 0;
  int DecodedChar = 0;  // the filtered character of the current step, 0 for none

  // Block steps run since the station was made (read by the window thread).
  Relaxed<std::uint64_t> blockCount{0};

  std::unique_ptr<ReceiverArrays> arrays;

  // Guards arrays->shownSpectrum and shownPeakMarks: the audio thread tries
  // it once per block to publish (and skips a block it finds it taken), the
  // painter takes it to copy (snapshot_spectrum).
  std::mutex spectrumMutex;

  // What the receiver reads around it and reports to, connected by its
  // owner (the station) before input arrives; until then the mode's and the
  // options' defaults, and no sink.
  const ModeParameters* mode;
  const ReceiverOptions* options;
  // True while CallMode is Active: the signal level is averaged over more
  // blocks then.
  const Relaxed<bool>* longLevelAveraging;
  ReceiverSink* sink = nullptr;
  void connect(const ModeParameters& modeParameters, const ReceiverOptions& receiverOptions,
               const Relaxed<bool>& longAveraging, ReceiverSink& reportTo) {
    mode = &modeParameters;
    options = &receiverOptions;
    longLevelAveraging = &longAveraging;
    sink = &reportTo;
  }

  // The receiver in use: 0 the standard one, 1 the deep one (ReceiverKind,
  // select_receiver in receiver/deep_receiver.h). Written by any thread,
  // read by the input thread once per buffer.
  Relaxed<int> kind{0};
  bool deepRunning = false;  // input thread: the deep receiver ran in the last buffer
  std::unique_ptr<DeepReceiver> deep;
};

// The input stream's buffer callback: `frames` interleaved two-channel
// frames, of which only the first channel is used. Runs one block step for
// every 256 samples collected, independent of buffer boundaries. Returns 0
// (keep the stream running).
int process_input_buffer(ReceiverState& rx, const float* interleaved, unsigned long frames);

// Gain control and history of the block, the two frames, their transforms
// and the smoothed spectra; clears PeakMarks and sets BlockFill to 0.
// `agcDecay` is the per-sample decay factor chosen for the current buffer.
void spectrum_step(ReceiverState& rx, float agcDecay);

// Everything after the spectra: detection_step, the hand-over of the
// spectrum to the painter, decoding_step, and last PreviousToneBin =
// AcceptedToneBin. Tests drive it with spectra they write themselves.
void tone_step(ReceiverState& rx);

// Peak search, signal-to-noise figure, SignalLevel and SnrReading, the peak
// mark, the hit parade and the speed estimate.
void detection_step(ReceiverState& rx);

// SnrDb, SignalLevel and SnrReading from this block's signal-to-noise
// ratio (already floored at 0.0001), in the Active or the normal form.
void level_step(ReceiverState& rx, float ratio);

// PlainPeakBin from PlainSpectrum, the run of unchanged plain peaks and
// SpeedEstimate.
void update_speed_estimate(ReceiverState& rx);

// Hands the display the spectrum and peak marks of this block, unless the
// painter is copying the last ones right then.
void publish_spectrum(ReceiverState& rx);

// Turns a move of the accepted tone into a symbol, the symbols into a
// character, prints it while the squelch is open and hands it on. Does not
// update PreviousToneBin (tone_step does, on every path).
void decoding_step(ReceiverState& rx);

// Decodes symbol `s` (0..32) after PreviousSymbol: the character, its
// printing while the squelch is open, and its hand-off to the character tap
// and the selective-calling layer.
void deliver_symbol(ReceiverState& rx, int s);

// The symbol carried by a move of the accepted tone by `d` bins, tones
// `toneStep` bins apart; -1 when there is no new symbol. May exceed 31.
int symbol_from_tone_move(int d, int toneStep);

// The character completed when symbol `s` follows symbol `p` (before the
// filter): a code, or 0 / -1 for none.
int decode_symbol_pair(int p, int s);

// Keeps backspace, line feed, 31..127 and the five codes 163, 215, 177, 247,
// 176; every other code becomes 0.
int filter_received_char(int c);

// Copies the latest published SmoothedSpectrum and PeakMarks (1328 values
// each) for the painter. Either pointer may be null.
void snapshot_spectrum(ReceiverState& rx, float* smoothed, float* peakMarks);

}  // namespace quorvel
