#include "audio/portaudio_device.h"

#include <fcntl.h>
#include <pa_jack.h>
#include <portaudio.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include "audio/rate_converter.h"

namespace quorvel {

namespace {

constexpr double kModemRate = 12000.0;
constexpr unsigned long kModemFrames = 64;
constexpr std::size_t kChunk = 256;  // device frames taken at once by the input adapter
// How long a stop waits for the output adapter to play out before it gives
// up and aborts (a card that stopped calling back must not hang the window).
constexpr int kDrainTimeoutMs = 3000;

// Rates tried, after the card's default, when a card refuses 12000 Hz.
constexpr double kUsualRates[] = {48000, 44100, 96000, 32000, 24000, 22050, 16000, 88200, 192000, 11025, 8000};
// How long the first start of a newly opened stream waits for its first
// callback before it takes the stream for stalled and opens it another way.
constexpr int kFirstCallbackTimeoutMs = 2000;

// One way of opening a direction.
struct Attempt {
  bool duplex;
  double rate;
  unsigned long frames;  // kModemFrames or paFramesPerBufferUnspecified
};

}  // namespace

struct PortAudioDevice::Direction {
  Stream kind;
  PortAudioDevice* owner = nullptr;
  PaStream* pa = nullptr;
  AudioCallbacks* callbacks = nullptr;
  StreamInfo info;
  int inChannels = 0;   // channels of the PortAudio stream's input side (0: none)
  int outChannels = 0;  // and of its output side

  // The ways of opening this direction on the chosen devices, best first,
  // and the one in use; a stream that never calls back moves to the next.
  std::vector<Attempt> attempts;
  std::size_t attemptIndex = 0;
  int inputDevice = -1, outputDevice = -1;
  bool proven = false;                 // has called back since it was opened
  std::atomic<std::uint64_t> calls{0};  // callbacks since it was opened

  // The adapter (adapted modes only); everything sized at open.
  std::unique_ptr<RateConverter> converter;
  std::vector<float> block;      // 64 stereo frames at 12000 Hz, as the station sees them
  int blockFill = 0;             // input: frames collected in `block`
  std::vector<float> mono;       // one channel before conversion
  std::vector<float> converted;  // input: converter output
  std::vector<float> fifo;       // output: samples at the card's rate waiting for the card
  std::size_t fifoHead = 0, fifoCount = 0;
  int drainZerosLeft = 0;        // output: zeros still to push through the converter
  std::atomic<bool> drainRequested{false};

  void count_flags(PaStreamCallbackFlags flags) {
    calls.fetch_add(1, std::memory_order_relaxed);
    if (kind == Stream::Input && (flags & paInputOverflow)) owner->overflows_.fetch_add(1, std::memory_order_relaxed);
    if (kind == Stream::Output && (flags & paOutputUnderflow)) owner->underflows_.fetch_add(1, std::memory_order_relaxed);
  }

  void reset_adapter() {
    blockFill = 0;
    fifoHead = fifoCount = 0;
    drainZerosLeft = 0;
    drainRequested.store(false, std::memory_order_relaxed);
  }

  // Output adapter: one more 64-frame buffer from the tone generator (or
  // zeros while draining) into the fifo. False when the drain is complete.
  bool refill() {
    fifoHead = 0;
    fifoCount = 0;
    if (drainRequested.load(std::memory_order_acquire)) {
      if (drainZerosLeft <= 0) return false;
      std::fill(block.begin(), block.end(), 0.0f);
      drainZerosLeft -= static_cast<int>(kModemFrames);
    } else {
      callbacks->output_callback(block.data(), kModemFrames);
    }
    for (unsigned long i = 0; i < kModemFrames; ++i) mono[i] = block[2 * i];
    if (converter) {
      fifoCount = converter->process(mono.data(), kModemFrames, fifo.data());
    } else {
      std::copy(mono.begin(), mono.begin() + kModemFrames, fifo.begin());
      fifoCount = kModemFrames;
    }
    return true;
  }

  // Input adapter: device frames into 64-frame blocks at 12000 Hz.
  void take_input(const float* in, unsigned long frames) {
    while (frames > 0) {
      const std::size_t n = std::min<std::size_t>(frames, kChunk);
      for (std::size_t i = 0; i < n; ++i) mono[i] = in[i * inChannels];
      const float* src = mono.data();
      std::size_t m = n;
      if (converter) {
        m = converter->process(mono.data(), n, converted.data());
        src = converted.data();
      }
      for (std::size_t i = 0; i < m; ++i) {
        block[2 * blockFill] = src[i];
        block[2 * blockFill + 1] = src[i];
        if (++blockFill == static_cast<int>(kModemFrames)) {
          callbacks->input_callback(block.data(), kModemFrames);
          blockFill = 0;
        }
      }
      in += n * inChannels;
      frames -= n;
    }
  }
};

namespace {

using Direction = PortAudioDevice::Direction;

int direct_input(const void* in, void* out, unsigned long frames, const PaStreamCallbackTimeInfo*,
                 PaStreamCallbackFlags flags, void* user) {
  auto* d = static_cast<Direction*>(user);
  d->count_flags(flags);
  if (out) std::memset(out, 0, frames * d->outChannels * sizeof(float));
  if (in) d->callbacks->input_callback(static_cast<const float*>(in), frames);
  return paContinue;
}

int direct_output(const void*, void* out, unsigned long frames, const PaStreamCallbackTimeInfo*,
                  PaStreamCallbackFlags flags, void* user) {
  auto* d = static_cast<Direction*>(user);
  d->count_flags(flags);
  if (out) d->callbacks->output_callback(static_cast<float*>(out), frames);
  return paContinue;
}

int adapted_input(const void* in, void* out, unsigned long frames, const PaStreamCallbackTimeInfo*,
                  PaStreamCallbackFlags flags, void* user) {
  auto* d = static_cast<Direction*>(user);
  d->count_flags(flags);
  if (out) std::memset(out, 0, frames * d->outChannels * sizeof(float));
  if (in) d->take_input(static_cast<const float*>(in), frames);
  return paContinue;
}

int adapted_output(const void*, void* out, unsigned long frames, const PaStreamCallbackTimeInfo*,
                   PaStreamCallbackFlags flags, void* user) {
  auto* d = static_cast<Direction*>(user);
  d->count_flags(flags);
  if (!out) return paContinue;
  float* o = static_cast<float*>(out);
  const int ch = d->outChannels;
  unsigned long pos = 0;
  while (pos < frames) {
    if (d->fifoCount == 0 && !d->refill()) {
      std::memset(o + pos * ch, 0, (frames - pos) * ch * sizeof(float));
      return paComplete;  // drained: PortAudio plays what it has and stops calling
    }
    const std::size_t take = std::min<std::size_t>(frames - pos, d->fifoCount);
    for (std::size_t i = 0; i < take; ++i) {
      const float s = d->fifo[d->fifoHead + i];
      for (int c = 0; c < ch; ++c) o[(pos + i) * ch + c] = s;
    }
    d->fifoHead += take;
    d->fifoCount -= take;
    pos += take;
  }
  return paContinue;
}

}  // namespace

PortAudioDevice::PortAudioDevice() : input_(std::make_unique<Direction>()), output_(std::make_unique<Direction>()) {
  input_->kind = Stream::Input;
  output_->kind = Stream::Output;
  input_->owner = output_->owner = this;
}

PortAudioDevice::~PortAudioDevice() {
  if (initCount_ > 0) {
    for (Stream s : {Stream::Input, Stream::Output}) {
      Direction& d = dir(s);
      if (d.pa) {
        Pa_AbortStream(d.pa);
        Pa_CloseStream(d.pa);
        d.pa = nullptr;
      }
    }
  }
  while (initCount_ > 0) terminate();
}

PortAudioDevice::Direction& PortAudioDevice::dir(Stream s) { return s == Stream::Input ? *input_ : *output_; }
const PortAudioDevice::Direction& PortAudioDevice::dir(Stream s) const {
  return s == Stream::Input ? *input_ : *output_;
}

void PortAudioDevice::forget_streams() {
  for (Stream s : {Stream::Input, Stream::Output}) {
    dir(s).pa = nullptr;
    dir(s).info = {};
  }
}

int PortAudioDevice::initialize() {
  int savedErr = -1;
  if (quietStart_) {
    std::fflush(stderr);
    savedErr = dup(STDERR_FILENO);
    const int devnull = open("/dev/null", O_WRONLY);
    if (devnull >= 0) {
      dup2(devnull, STDERR_FILENO);
      close(devnull);
    }
  }
  if (!clientName_.empty()) PaJack_SetClientName(clientName_.c_str());
  const PaError err = Pa_Initialize();
  if (savedErr >= 0) {
    dup2(savedErr, STDERR_FILENO);
    close(savedErr);
  }
  if (err == paNoError) ++initCount_;
  return err;
}

int PortAudioDevice::terminate() {
  if (initCount_ == 0) return paNotInitialized;
  const PaError err = Pa_Terminate();
  --initCount_;
  // The library closes every stream when it really ends.
  if (initCount_ == 0) forget_streams();
  return err;
}

int PortAudioDevice::open_stream(Stream stream, int inputDevice, int outputDevice, AudioCallbacks* callbacks) {
  close_stream(stream);
  if (initCount_ == 0) return paNotInitialized;
  if (!callbacks) return paBadStreamPtr;
  const int count = Pa_GetDeviceCount();
  if (count < 0) return count;
  auto valid = [count](int d) { return d >= 0 && d < count; };
  const bool isInput = stream == Stream::Input;
  const int primary = isInput ? inputDevice : outputDevice;
  if (!valid(primary)) return paInvalidDevice;
  const PaDeviceInfo* primaryInfo = Pa_GetDeviceInfo(primary);
  if (!primaryInfo) return paInvalidDevice;
  const PaDeviceInfo* inInfo = valid(inputDevice) ? Pa_GetDeviceInfo(inputDevice) : nullptr;
  const PaDeviceInfo* outInfo = valid(outputDevice) ? Pa_GetDeviceInfo(outputDevice) : nullptr;

  std::vector<Attempt> attempts;
  const bool duplexPossible = inInfo && outInfo;
  if (duplexPossible) {
    attempts.push_back({true, kModemRate, kModemFrames});
    attempts.push_back({true, kModemRate, paFramesPerBufferUnspecified});
  }
  attempts.push_back({false, kModemRate, kModemFrames});
  attempts.push_back({false, kModemRate, paFramesPerBufferUnspecified});
  std::vector<double> rates;
  if (primaryInfo->defaultSampleRate > 0) rates.push_back(std::round(primaryInfo->defaultSampleRate));
  for (double r : kUsualRates) rates.push_back(r);
  for (std::size_t i = 0; i < rates.size(); ++i) {
    const double r = rates[i];
    if (r == kModemRate || std::find(rates.begin(), rates.begin() + i, r) != rates.begin() + i) continue;
    attempts.push_back({false, r, paFramesPerBufferUnspecified});
  }

  Direction& d = dir(stream);
  d.attempts = std::move(attempts);
  d.inputDevice = inputDevice;
  d.outputDevice = outputDevice;
  d.callbacks = callbacks;
  return open_from(d, 0);
}

int PortAudioDevice::open_from(Direction& d, std::size_t first) {
  const bool isInput = d.kind == Stream::Input;
  const int inputDevice = d.inputDevice, outputDevice = d.outputDevice;
  const int count = Pa_GetDeviceCount();
  auto valid = [count](int dev) { return dev >= 0 && dev < count; };
  const PaDeviceInfo* inInfo = valid(inputDevice) ? Pa_GetDeviceInfo(inputDevice) : nullptr;
  const PaDeviceInfo* outInfo = valid(outputDevice) ? Pa_GetDeviceInfo(outputDevice) : nullptr;
  PaError firstError = paNoError;
  for (std::size_t index = first; index < d.attempts.size(); ++index) {
    const Attempt& a = d.attempts[index];
    PaStreamParameters in{}, out{};
    bool haveIn = false, haveOut = false;
    if (a.duplex || isInput) {
      in.device = inputDevice;
      in.channelCount = a.duplex ? 2 : std::clamp(inInfo ? inInfo->maxInputChannels : 0, 1, 2);
      in.sampleFormat = paFloat32;
      in.suggestedLatency = inInfo ? inInfo->defaultLowInputLatency : 0;
      in.hostApiSpecificStreamInfo = nullptr;
      haveIn = true;
    }
    if (a.duplex || !isInput) {
      out.device = outputDevice;
      out.channelCount = a.duplex ? 2 : std::clamp(outInfo ? outInfo->maxOutputChannels : 0, 1, 2);
      out.sampleFormat = paFloat32;
      // The OutputStream gets the safer, longer buffering: stopping it waits
      // for the queue to play out anyway.
      out.suggestedLatency = outInfo ? (isInput ? outInfo->defaultLowOutputLatency : outInfo->defaultHighOutputLatency) : 0;
      out.hostApiSpecificStreamInfo = nullptr;
      haveOut = true;
    }
    const PaStreamParameters* inP = haveIn ? &in : nullptr;
    const PaStreamParameters* outP = haveOut ? &out : nullptr;
    PaError err = Pa_IsFormatSupported(inP, outP, a.rate);
    const bool direct = a.rate == kModemRate && a.frames == kModemFrames && (!haveIn || in.channelCount == 2) &&
                        (!haveOut || out.channelCount == 2);
    PaStream* pa = nullptr;
    if (err == paFormatIsSupported) {
      PaStreamCallback* cb = isInput ? (direct ? direct_input : adapted_input) : (direct ? direct_output : adapted_output);
      err = Pa_OpenStream(&pa, inP, outP, a.rate, a.frames, paNoFlag, cb, &d);
    }
    if (err != paNoError) {
      if (firstError == paNoError) firstError = err;
      continue;
    }
    d.pa = pa;
    d.attemptIndex = index;
    d.proven = false;
    d.calls.store(0, std::memory_order_relaxed);
    d.inChannels = haveIn ? in.channelCount : 0;
    d.outChannels = haveOut ? out.channelCount : 0;
    d.info = {true, a.duplex, a.rate, a.frames == paFramesPerBufferUnspecified ? 0 : a.frames, !direct};
    d.converter.reset();
    d.block.assign(2 * kModemFrames, 0.0f);
    d.mono.assign(std::max<std::size_t>(kChunk, kModemFrames), 0.0f);
    d.converted.clear();
    d.fifo.clear();
    if (!direct) {
      const int deviceRate = static_cast<int>(a.rate);
      if (a.rate != kModemRate) {
        d.converter = isInput ? std::make_unique<RateConverter>(deviceRate, static_cast<int>(kModemRate), kChunk)
                              : std::make_unique<RateConverter>(static_cast<int>(kModemRate), deviceRate, kModemFrames);
      }
      if (isInput) {
        if (d.converter) d.converted.assign(d.converter->max_output(kChunk), 0.0f);
      } else {
        d.fifo.assign(d.converter ? d.converter->max_output(kModemFrames) : kModemFrames, 0.0f);
      }
    }
    d.reset_adapter();
    return paNoError;
  }
  return firstError == paNoError ? paInvalidDevice : firstError;
}

int PortAudioDevice::start_stream(Stream stream) {
  Direction& d = dir(stream);
  if (!d.pa) return paBadStreamPtr;
  const PaError stopped = Pa_IsStreamStopped(d.pa);
  if (stopped < 0) return stopped;
  if (stopped == 0) return paStreamIsNotStopped;  // running: leave its adapter alone
  d.reset_adapter();
  PaError err = Pa_StartStream(d.pa);
  // A newly opened stream must show that it runs: one that never calls back
  // (a duplex or 64-frame arrangement the card accepts but cannot keep up)
  // is reopened the next way, so that the station never waits on silence.
  while (err == paNoError && !d.proven) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kFirstCallbackTimeoutMs);
    while (d.calls.load(std::memory_order_relaxed) == 0 && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (d.calls.load(std::memory_order_relaxed) > 0) {
      d.proven = true;
      break;
    }
    Pa_AbortStream(d.pa);
    Pa_CloseStream(d.pa);
    d.pa = nullptr;
    d.info = {};
    err = open_from(d, d.attemptIndex + 1);
    if (err != paNoError) return err;
    d.reset_adapter();
    err = Pa_StartStream(d.pa);
  }
  return err;
}

int PortAudioDevice::stop_stream(Stream stream) {
  Direction& d = dir(stream);
  if (!d.pa) return paBadStreamPtr;
  const PaError stopped = Pa_IsStreamStopped(d.pa);
  if (stopped < 0) return stopped;
  if (stopped == 1) return paStreamIsStopped;
  if (stream == Stream::Output && d.info.adapted && Pa_IsStreamActive(d.pa) == 1) {
    // Play out what the tone generator produced: the fifo, and the
    // converter's history pushed out by zeros; the callback then completes.
    d.drainZerosLeft = 0;
    if (d.converter) {
      const int delay12k = d.converter->delay_input_samples();
      d.drainZerosLeft = (delay12k + static_cast<int>(kModemFrames) - 1) / static_cast<int>(kModemFrames) *
                         static_cast<int>(kModemFrames);
    }
    d.drainRequested.store(true, std::memory_order_release);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kDrainTimeoutMs);
    while (Pa_IsStreamActive(d.pa) == 1) {
      if (std::chrono::steady_clock::now() > deadline) return Pa_AbortStream(d.pa);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  return Pa_StopStream(d.pa);
}

int PortAudioDevice::close_stream(Stream stream) {
  Direction& d = dir(stream);
  if (!d.pa) return paBadStreamPtr;
  if (Pa_IsStreamStopped(d.pa) == 0) Pa_AbortStream(d.pa);
  const PaError err = Pa_CloseStream(d.pa);
  d.pa = nullptr;
  d.info = {};
  return err;
}

int PortAudioDevice::device_count() {
  const int n = Pa_GetDeviceCount();
  return n < 0 ? 0 : n;
}

std::string PortAudioDevice::device_name(int index) {
  if (index < 0 || index >= device_count()) return {};
  const PaDeviceInfo* info = Pa_GetDeviceInfo(index);
  return info && info->name ? info->name : "";
}

std::string PortAudioDevice::host_api_name(int index) {
  if (index < 0 || index >= device_count()) return {};
  const PaDeviceInfo* info = Pa_GetDeviceInfo(index);
  const PaHostApiInfo* api = info ? Pa_GetHostApiInfo(info->hostApi) : nullptr;
  return api && api->name ? api->name : "";
}

std::string PortAudioDevice::error_text(int code) {
  std::string text = Pa_GetErrorText(code);
  if (code == paUnanticipatedHostError) {
    const PaHostErrorInfo* host = Pa_GetLastHostErrorInfo();
    if (host && host->errorText && host->errorText[0]) text += std::string(": ") + host->errorText;
  }
  return text;
}

PortAudioDevice::StreamInfo PortAudioDevice::stream_info(Stream stream) const { return dir(stream).info; }

bool PortAudioDevice::stream_running(Stream stream) const {
  const Direction& d = dir(stream);
  return d.pa && Pa_IsStreamStopped(d.pa) == 0;
}

}  // namespace quorvel
