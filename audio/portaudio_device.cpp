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

#include "audio/clocked_direction.h"
#include "audio/stream_adapter.h"

namespace quorvel {

namespace {

constexpr double kModemRate = 12000.0;
constexpr unsigned long kModemFrames = 64;
// How long a stop waits for the output adapter to play out before it gives
// up and aborts (a card that stopped calling back must not hang the window).
constexpr int kDrainTimeoutMs = 3000;

// Rates tried, after the card's default, when a card refuses 12000 Hz.
constexpr double kUsualRates[] = {48000, 44100, 96000, 32000, 24000, 22050, 16000, 88200, 192000, 11025, 8000};
// How long the first start of a newly opened stream waits for its first
// callback before it takes the stream for stalled and opens it another way.
constexpr int kFirstCallbackTimeoutMs = 2000;
// A running stream calls back at least this often (a few buffers).
constexpr int kQuietMs = 250;

// One way of opening a direction.
struct Attempt {
  bool duplex;
  double rate;
  unsigned long frames;  // kModemFrames or paFramesPerBufferUnspecified
};

}  // namespace

namespace {
std::int64_t steady_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}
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
  bool proven = false;                  // has called back since it was opened
  std::atomic<std::uint64_t> calls{0};  // callbacks since it was opened
  std::atomic<std::uint64_t> frames{0};  // frames through the callbacks since it was opened
  // Steady time of the last callback (or of the start), milliseconds.
  std::atomic<std::int64_t> lastCallMs{0};
  bool drainRequested = false;  // the output callback may complete on its own
  bool lost = false;            // abandoned since it was last opened

  // The gate every callback passes: the low bits count callbacks running
  // now, kGateClosed is set when the stream is abandoned. A callback that
  // finds it closed touches nothing else, and abandoning waits until those
  // inside have left, so that the station (and this direction) may be freed
  // after it although the sound system's thread was never joined.
  static constexpr std::uint32_t kGateClosed = 1u << 31;
  std::atomic<std::uint32_t> gate{0};

  bool enter() {
    if (gate.fetch_add(1, std::memory_order_acquire) & kGateClosed) {
      leave();
      return false;
    }
    return true;
  }
  void leave() { gate.fetch_sub(1, std::memory_order_release); }
  // Closes the gate and waits, a little at most, for callbacks inside.
  void close_gate() {
    gate.fetch_or(kGateClosed, std::memory_order_acq_rel);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
    while ((gate.load(std::memory_order_acquire) & ~kGateClosed) != 0 && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }

  // Adapted modes only: re-blocking and rate conversion, sized at open.
  std::unique_ptr<StreamAdapter> adapter;

  void count_flags(PaStreamCallbackFlags flags, unsigned long n) {
    calls.fetch_add(1, std::memory_order_relaxed);
    frames.fetch_add(n, std::memory_order_relaxed);
    lastCallMs.store(steady_ms(), std::memory_order_relaxed);
    if (kind == Stream::Input && (flags & paInputOverflow)) owner->overflows_.fetch_add(1, std::memory_order_relaxed);
    if (kind == Stream::Output && (flags & paOutputUnderflow))
      owner->underflows_.fetch_add(1, std::memory_order_relaxed);
  }

  void reset_adapter() {
    if (adapter) adapter->reset();
    clocked.reset();
  }

  // On a JACK server: the stream kept on the server's cycle clock across
  // cycles its callback missed. Prepared at open.
  ClockedDirection clocked;

  void take_input(const float* in, unsigned long frames) {
    clocked.take_input(in, frames, [this](const float* p, unsigned long n) {
      if (adapter)
        adapter->take_input(p, n);
      else
        callbacks->input_callback(p, n);
    });
  }
  // False once a drain has played out.
  bool give_output(float* out, unsigned long frames) {
    return clocked.give_output(out, frames, [this](float* p, unsigned long n) {
      if (adapter) return adapter->give_output(p, n);
      callbacks->output_callback(p, n);
      return true;
    });
  }
};

namespace {

using Direction = PortAudioDevice::Direction;

// Silence for an abandoned stream whose sound system still calls back.
int closed_gate(void* out, unsigned long frames, const Direction* d) {
  if (out) std::memset(out, 0, frames * d->outChannels * sizeof(float));
  return paAbort;
}

// The callbacks of both kinds of stream: at the modem's terms the blocks go
// straight to the station, otherwise through the direction's StreamAdapter
// (Direction::take_input and give_output choose).
int input_callback(const void* in, void* out, unsigned long frames, const PaStreamCallbackTimeInfo*,
                   PaStreamCallbackFlags flags, void* user) {
  auto* d = static_cast<Direction*>(user);
  if (!d->enter()) return closed_gate(out, frames, d);
  d->count_flags(flags, frames);
  if (out) std::memset(out, 0, frames * d->outChannels * sizeof(float));
  if (in) d->take_input(static_cast<const float*>(in), frames);
  d->leave();
  return paContinue;
}

int output_callback(const void*, void* out, unsigned long frames, const PaStreamCallbackTimeInfo*,
                    PaStreamCallbackFlags flags, void* user) {
  auto* d = static_cast<Direction*>(user);
  if (!d->enter()) return closed_gate(out, frames, d);
  d->count_flags(flags, frames);
  // Once a drain has played out (only an adapted stream drains), PortAudio
  // plays what it has and stops calling.
  const bool more = !out || d->give_output(static_cast<float*>(out), frames);
  d->leave();
  return more ? paContinue : paComplete;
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
      // After a lost stream the sound system is gone: closing any stream
      // would wait for it or trip the library's own checks.
      if (d.pa && !abandon_if_lost(d) && !abandoned_) {
        Pa_AbortStream(d.pa);
        Pa_CloseStream(d.pa);
        d.pa = nullptr;
      }
      if (d.pa) give_up(d);
    }
  }
  while (initCount_ > 0) terminate();
  // A given-up stream keeps this direction as its callback's data; the
  // library still holds the stream, so the direction stays with it.
  if (input_->gate.load(std::memory_order_acquire) & Direction::kGateClosed) (void)input_.release();
  if (output_->gate.load(std::memory_order_acquire) & Direction::kGateClosed) (void)output_.release();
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
  for (Stream s : {Stream::Input, Stream::Output}) abandon_if_lost(dir(s));
  // With the library left running, a stream still open stays with it too.
  if (abandoned_)
    for (Stream s : {Stream::Input, Stream::Output})
      if (dir(s).pa) give_up(dir(s));
  // Ending the library would close the abandoned stream and wait for it.
  const PaError err = abandoned_ ? paNoError : Pa_Terminate();
  --initCount_;
  // The library closes every stream when it really ends.
  if (initCount_ == 0) {
    forget_streams();
    clock_.close(abandoned_);
  }
  return err;
}

int PortAudioDevice::open_stream(Stream stream, int inputDevice, int outputDevice, AudioCallbacks* callbacks) {
  close_stream(stream);
  if (initCount_ == 0) return paNotInitialized;
  // The sound system that lost a stream is not asked again in this process.
  if (abandoned_) return paDeviceUnavailable;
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
      out.suggestedLatency =
          outInfo ? (isInput ? outInfo->defaultLowOutputLatency : outInfo->defaultHighOutputLatency) : 0;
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
      err = Pa_OpenStream(&pa, inP, outP, a.rate, a.frames, paNoFlag, isInput ? input_callback : output_callback, &d);
    }
    if (err != paNoError) {
      if (firstError == paNoError) firstError = err;
      continue;
    }
    d.pa = pa;
    d.lost = false;
    d.attemptIndex = index;
    d.proven = false;
    d.calls.store(0, std::memory_order_relaxed);
    d.frames.store(0, std::memory_order_relaxed);
    d.inChannels = haveIn ? in.channelCount : 0;
    d.outChannels = haveOut ? out.channelCount : 0;
    d.info = {true, a.duplex, a.rate, a.frames == paFramesPerBufferUnspecified ? 0 : a.frames, !direct, false};
    d.adapter.reset();
    if (!direct)
      d.adapter = std::make_unique<StreamAdapter>(d.kind, static_cast<int>(a.rate),
                                                  isInput ? in.channelCount : out.channelCount, d.callbacks);
    prepare_alignment(d, a.frames == paFramesPerBufferUnspecified ? 0 : a.frames);
    d.reset_adapter();
    return paNoError;
  }
  return firstError == paNoError ? paInvalidDevice : firstError;
}

void PortAudioDevice::prepare_alignment(Direction& d, unsigned long frames) {
  const bool input = d.kind == Stream::Input;
  const bool jack = host_api_name(input ? d.inputDevice : d.outputDevice).find("JACK") != std::string::npos;
  const bool clock =
      jack && (clock_.is_open() ||
               clock_.open((clientName_.empty() ? std::string("PortAudio") : clientName_) + "_clock"));
  // PortAudio's own choice of buffer is the server's period.
  d.clocked.prepare(clock ? &clock_ : nullptr, input, frames ? frames : clock_.period(),
                    input ? d.inChannels : d.outChannels, input ? &bridgedInput_ : &bridgedOutput_);
  d.info.serverClock = clock;
}

int PortAudioDevice::start_stream(Stream stream) {
  Direction& d = dir(stream);
  if (!d.pa) return paBadStreamPtr;
  if (abandoned_) return paDeviceUnavailable;
  const PaError stopped = Pa_IsStreamStopped(d.pa);
  if (stopped < 0) return stopped;
  if (stopped == 0) return paStreamIsNotStopped;  // running: leave its adapter alone
  d.reset_adapter();
  d.drainRequested = false;
  d.lastCallMs.store(steady_ms(), std::memory_order_relaxed);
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
  // A stream that has just fallen silent is given the time to show whether
  // it is lost: stopping a lost one would wait for its sound system.
  while (!abandoned_ && steady_ms() - d.lastCallMs.load(std::memory_order_relaxed) > kQuietMs && !abandon_if_lost(d))
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  if (abandoned_) {
    give_up(d);
    return paDeviceUnavailable;
  }
  if (stream == Stream::Output && d.info.adapted && Pa_IsStreamActive(d.pa) == 1) {
    // Play out what the tone generator produced, also from the converter;
    // the callback then completes.
    d.adapter->request_drain();
    d.drainRequested = true;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kDrainTimeoutMs);
    while (Pa_IsStreamActive(d.pa) == 1) {
      if (abandon_if_lost(d)) return paDeviceUnavailable;
      if (std::chrono::steady_clock::now() > deadline) return Pa_AbortStream(d.pa);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  return Pa_StopStream(d.pa);
}

int PortAudioDevice::close_stream(Stream stream) {
  Direction& d = dir(stream);
  if (!d.pa) return paBadStreamPtr;
  if (abandon_if_lost(d) || abandoned_) {
    if (d.pa) give_up(d);
    return paDeviceUnavailable;
  }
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

DeviceInfo PortAudioDevice::device_info(int index) {
  DeviceInfo d;
  if (index < 0 || index >= device_count()) return d;
  const PaDeviceInfo* info = Pa_GetDeviceInfo(index);
  d.name = info && info->name ? info->name : "";
  d.api = host_api_name(index);
  d.id = d.api + ":" + d.name;
  d.input = info && info->maxInputChannels > 0;
  d.output = info && info->maxOutputChannels > 0;
  d.defaultInput = index == Pa_GetDefaultInputDevice();
  d.defaultOutput = index == Pa_GetDefaultOutputDevice();
  return d;
}

StreamStats PortAudioDevice::stream_stats(Stream stream) {
  const Direction& d = dir(stream);
  const bool input = stream == Stream::Input;
  StreamStats st;
  const int device = input ? d.inputDevice : d.outputDevice;
  st.backend = "PortAudio";
  const std::string api = host_api_name(device);
  if (!api.empty()) st.backend += " (" + api + ")";
  st.device = device_name(device);
  st.open = d.info.open;
  st.deviceRate = d.info.deviceRate;
  st.buffering = (d.info.duplex ? std::string("duplex, ") : std::string()) +
                 (d.info.deviceFrames ? std::to_string(d.info.deviceFrames) + " frames per buffer"
                                      : std::string("buffer size of the library's choice")) +
                 (d.info.adapted ? ", re-blocked here" : "");
  st.serverClock = d.info.serverClock && !d.clocked.clock_dropped();
  if (d.info.serverClock && d.clocked.clock_dropped())
    st.buffering += ", cycle clock dropped (its readings did not follow the callbacks)";
  st.frames = d.frames.load(std::memory_order_relaxed);
  // PortAudio flags input overflows on the input side, output underflows on
  // the output side.
  st.overflows = input ? overflows() : 0;
  st.underflows = input ? 0 : underflows();
  st.bridgedFrames = input ? bridged_input_frames() : bridged_output_frames();
  return st;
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

bool PortAudioDevice::abandon_if_lost(Direction& d) {
  if (!d.pa || Pa_IsStreamStopped(d.pa) != 0) return false;
  // A started stream whose callback has not run for a while, or that the
  // library calls inactive although it was never told to finish.
  const bool silent = steady_ms() - d.lastCallMs.load(std::memory_order_relaxed) > kLostAfterMs;
  const bool finished = Pa_IsStreamActive(d.pa) == 0 && !d.drainRequested;
  if (!silent && !finished) return false;
  give_up(d);
  abandoned_ = true;
  return true;
}

void PortAudioDevice::give_up(Direction& d) {
  // Stopping or closing the stream would wait for the sound system that
  // left; the handle is given up instead, and its callback told to touch
  // nothing more.
  d.close_gate();
  d.pa = nullptr;
  d.info = {};
  d.lost = true;
}

bool PortAudioDevice::stream_lost(Stream stream) {
  Direction& d = dir(stream);
  return abandon_if_lost(d) || d.lost;
}

bool PortAudioDevice::stream_running(Stream stream) const {
  const Direction& d = dir(stream);
  return d.pa && Pa_IsStreamStopped(d.pa) == 0;
}

}  // namespace quorvel
