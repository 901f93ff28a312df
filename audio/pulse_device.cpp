#include "audio/pulse_device.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "audio/stream_adapter.h"

namespace quorvel {

namespace {

constexpr int kModemRate = 12000;
constexpr std::uint32_t kFrameBytes = sizeof(float);  // one channel
// How long the window thread waits for the server to connect or to answer.
constexpr int kAnswerTimeoutMs = 3000;
// Zeros for a hole in the recorded data, handed out in pieces of this size.
constexpr std::size_t kHoleFrames = 256;

std::int64_t steady_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

std::uint32_t bytes_for_ms(int ms) { return static_cast<std::uint32_t>(kModemRate / 1000 * ms) * kFrameBytes; }

int own_error(int paError) { return PulseAudioDevice::kErrorBase - paError; }

}  // namespace

struct PulseAudioDevice::Server {
  pa_threaded_mainloop* loop = nullptr;
  pa_context* context = nullptr;

  // The lock of the main loop, for the window thread's calls.
  struct Lock {
    pa_threaded_mainloop* loop;
    explicit Lock(pa_threaded_mainloop* l) : loop(l) { pa_threaded_mainloop_lock(loop); }
    ~Lock() { pa_threaded_mainloop_unlock(loop); }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;
  };

  // With the lock held: lets the loop run until `done()` or the deadline.
  template <class Done>
  bool wait_until(Done&& done, int timeoutMs = kAnswerTimeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      pa_threaded_mainloop_unlock(loop);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      pa_threaded_mainloop_lock(loop);
    }
    return true;
  }
  // With the lock held: waits for an operation (and drops it); false when
  // it did not finish in time or the server refused it.
  bool finish(pa_operation* op, int timeoutMs = kAnswerTimeoutMs) {
    if (!op) return false;
    const bool done = wait_until([op] { return pa_operation_get_state(op) != PA_OPERATION_RUNNING; }, timeoutMs);
    if (!done) pa_operation_cancel(op);
    const bool ok = done && pa_operation_get_state(op) == PA_OPERATION_DONE;
    pa_operation_unref(op);
    return ok;
  }
  bool connected() const { return context && pa_context_get_state(context) == PA_CONTEXT_READY; }
  int error() const { return own_error(context ? pa_context_errno(context) : PA_ERR_CONNECTIONREFUSED); }

  ~Server() {
    if (loop) pa_threaded_mainloop_stop(loop);
    if (context) {
      pa_context_disconnect(context);
      pa_context_unref(context);
    }
    if (loop) pa_threaded_mainloop_free(loop);
  }
};

struct PulseAudioDevice::Direction {
  Stream kind;
  pa_stream* stream = nullptr;
  AudioCallbacks* callbacks = nullptr;
  std::unique_ptr<StreamAdapter> adapter;  // 64-frame stereo blocks for the callbacks
  std::vector<float> zeros;                // a hole in recorded data
  std::string deviceName;                  // as the server names it
  pa_buffer_attr attr{};                   // as the server granted it
  bool followsDefault = false;

  // Set and read under the loop's lock.
  bool running = false;   // started, and the callbacks are called
  bool draining = false;  // output: the queue plays out, nothing more is written
  bool failed = false;    // the server ended the stream

  std::uint64_t writtenBytes = 0;  // playback: everything written, silence included

  // Read by the window thread without the lock.
  std::atomic<std::uint64_t> frames{0};
  std::atomic<std::uint64_t> underflows{0};
  std::atomic<std::uint64_t> overflows{0};
  std::atomic<std::int64_t> lastCallMs{0};
  std::atomic<bool> lost{false};

  void called() { lastCallMs.store(steady_ms(), std::memory_order_relaxed); }

  // Record stream: every fragment the server delivered.
  static void on_read(pa_stream* s, size_t, void* user) {
    auto* d = static_cast<Direction*>(user);
    d->called();
    while (pa_stream_readable_size(s) > 0) {
      const void* data = nullptr;
      size_t bytes = 0;
      if (pa_stream_peek(s, &data, &bytes) < 0 || bytes == 0) break;
      const unsigned long n = static_cast<unsigned long>(bytes / kFrameBytes);
      if (d->running && n > 0) {
        if (data) {
          d->adapter->take_input(static_cast<const float*>(data), n);
        } else {
          // A hole: frames the server lost; the receiver gets silence.
          for (unsigned long left = n; left > 0;) {
            const unsigned long part = std::min<unsigned long>(left, kHoleFrames);
            d->adapter->take_input(d->zeros.data(), part);
            left -= part;
          }
        }
        d->frames.fetch_add(n, std::memory_order_relaxed);
      }
      pa_stream_drop(s);
    }
  }

  // Playback stream: the server asks for `bytes` more. Every request is
  // met, with the tone generator's samples while the stream runs and with
  // silence otherwise (a corked stream keeps them; a start flushes them), so
  // that the server never waits for bytes it asked for.
  static void on_write(pa_stream* s, size_t bytes, void* user) {
    auto* d = static_cast<Direction*>(user);
    d->called();
    const bool generate = d->running && !d->draining;
    while (bytes >= kFrameBytes) {
      void* data = nullptr;
      size_t room = bytes;
      if (pa_stream_begin_write(s, &data, &room) < 0 || !data || room < kFrameBytes) break;
      const unsigned long n = static_cast<unsigned long>(room / kFrameBytes);
      if (generate) {
        d->adapter->give_output(static_cast<float*>(data), n);
        d->frames.fetch_add(n, std::memory_order_relaxed);
      } else {
        std::memset(data, 0, n * kFrameBytes);
      }
      if (pa_stream_write(s, data, n * kFrameBytes, nullptr, 0, PA_SEEK_RELATIVE) < 0) break;
      d->writtenBytes += n * kFrameBytes;
      bytes -= n * kFrameBytes;
    }
  }

  static void on_underflow(pa_stream*, void* user) {
    auto* d = static_cast<Direction*>(user);
    // The queue running dry at the end of a drain is no fault.
    if (d->running && !d->draining) d->underflows.fetch_add(1, std::memory_order_relaxed);
  }
  static void on_overflow(pa_stream*, void* user) {
    static_cast<Direction*>(user)->overflows.fetch_add(1, std::memory_order_relaxed);
  }
  static void on_state(pa_stream* s, void* user) {
    auto* d = static_cast<Direction*>(user);
    const pa_stream_state_t state = pa_stream_get_state(s);
    if (state == PA_STREAM_FAILED || state == PA_STREAM_TERMINATED) {
      d->failed = true;
      d->lost.store(true, std::memory_order_relaxed);
    }
  }
};

namespace {

// "PulseAudio" or "PipeWire", from the server's own name.
std::string kind_of_server(const char* serverName) {
  const std::string name = serverName ? serverName : "";
  return name.find("PipeWire") != std::string::npos ? "PipeWire" : "PulseAudio";
}

struct DeviceRead {
  std::vector<std::pair<std::string, std::string>> sinks, sources;  // name, description
  std::string defaultSink, defaultSource, serverName;
  int pending = 3;
};

void on_server_info(pa_context*, const pa_server_info* info, void* user) {
  auto* r = static_cast<DeviceRead*>(user);
  if (info) {
    r->defaultSink = info->default_sink_name ? info->default_sink_name : "";
    r->defaultSource = info->default_source_name ? info->default_source_name : "";
    r->serverName = info->server_name ? info->server_name : "";
  }
  --r->pending;
}

void on_sink(pa_context*, const pa_sink_info* info, int eol, void* user) {
  auto* r = static_cast<DeviceRead*>(user);
  if (eol) {
    --r->pending;
    return;
  }
  if (info && info->name) r->sinks.emplace_back(info->name, info->description ? info->description : info->name);
}

void on_source(pa_context*, const pa_source_info* info, int eol, void* user) {
  auto* r = static_cast<DeviceRead*>(user);
  if (eol) {
    --r->pending;
    return;
  }
  if (info && info->name) r->sources.emplace_back(info->name, info->description ? info->description : info->name);
}

}  // namespace

PulseAudioDevice::PulseAudioDevice()
    : input_(std::make_unique<Direction>()), output_(std::make_unique<Direction>()) {
  input_->kind = Stream::Input;
  output_->kind = Stream::Output;
}

PulseAudioDevice::~PulseAudioDevice() {
  while (initCount_ > 0) terminate();
}

PulseAudioDevice::Direction& PulseAudioDevice::dir(Stream s) { return s == Stream::Input ? *input_ : *output_; }

int PulseAudioDevice::initialize() {
  if (initCount_ > 0) {
    Server::Lock lock(server_->loop);
    if (!server_->connected()) return server_->error();
    if (!read_devices()) return server_->error();
    ++initCount_;
    return 0;
  }
  auto server = std::make_unique<Server>();
  server->loop = pa_threaded_mainloop_new();
  if (!server->loop) return own_error(PA_ERR_INTERNAL);
  pa_proplist* props = pa_proplist_new();
  pa_proplist_sets(props, PA_PROP_APPLICATION_NAME, clientName_.c_str());
  pa_proplist_sets(props, PA_PROP_APPLICATION_ICON_NAME, "audio-card");
  server->context = pa_context_new_with_proplist(pa_threaded_mainloop_get_api(server->loop), clientName_.c_str(), props);
  pa_proplist_free(props);
  if (!server->context) return own_error(PA_ERR_INTERNAL);
  if (pa_threaded_mainloop_start(server->loop) < 0) return own_error(PA_ERR_INTERNAL);
  Server::Lock lock(server->loop);
  // Never start a server: one the desktop does not run is not ours to run.
  if (pa_context_connect(server->context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) return server->error();
  pa_context* c = server->context;
  server->wait_until([c] {
    const pa_context_state_t st = pa_context_get_state(c);
    return st == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(st);
  });
  if (!server->connected())
    return PA_CONTEXT_IS_GOOD(pa_context_get_state(c)) ? own_error(PA_ERR_TIMEOUT) : server->error();
  std::swap(server_, server);
  if (!read_devices()) {
    std::swap(server_, server);
    return own_error(PA_ERR_TIMEOUT);
  }
  initCount_ = 1;
  return 0;
}

bool PulseAudioDevice::read_devices() {
  DeviceRead r;
  pa_context* c = server_->context;
  pa_operation* ops[] = {pa_context_get_server_info(c, on_server_info, &r),
                         pa_context_get_sink_info_list(c, on_sink, &r),
                         pa_context_get_source_info_list(c, on_source, &r)};
  for (pa_operation* op : ops)
    if (!op) --r.pending;  // no callback will count it down
  const bool answered = server_->wait_until([&r] { return r.pending <= 0; });
  for (pa_operation* op : ops)
    if (op) {
      if (!answered) pa_operation_cancel(op);
      pa_operation_unref(op);
    }
  if (!answered) return false;
  serverKind_ = kind_of_server(r.serverName.c_str());
  std::vector<Device> devices;
  // First the desktop's default, wherever it points.
  devices.push_back({"Desktop default", "", "", false, false});
  for (const auto& [name, description] : r.sinks) {
    Device d;
    d.description = description;
    d.sink = name;
    d.defaultSink = name == r.defaultSink;
    devices.push_back(d);
  }
  for (const auto& [name, description] : r.sources) {
    // A source of the same description as a sink is that device's input.
    auto same = std::find_if(devices.begin() + 1, devices.end(),
                             [&](const Device& d) { return d.description == description && d.source.empty(); });
    if (same == devices.end()) same = devices.insert(devices.end(), Device{description, "", "", false, false});
    same->source = name;
    same->defaultSource = name == r.defaultSource;
  }
  devices_ = std::move(devices);
  return true;
}

int PulseAudioDevice::terminate() {
  if (initCount_ == 0) return own_error(PA_ERR_BADSTATE);
  if (--initCount_ > 0) return 0;
  {
    Server::Lock lock(server_->loop);
    close_locked(*input_);
    close_locked(*output_);
  }
  server_.reset();
  return 0;
}

void PulseAudioDevice::close_locked(Direction& d) {
  if (!d.stream) return;
  pa_stream_set_read_callback(d.stream, nullptr, nullptr);
  pa_stream_set_write_callback(d.stream, nullptr, nullptr);
  pa_stream_set_underflow_callback(d.stream, nullptr, nullptr);
  pa_stream_set_overflow_callback(d.stream, nullptr, nullptr);
  pa_stream_set_state_callback(d.stream, nullptr, nullptr);
  pa_stream_disconnect(d.stream);
  pa_stream_unref(d.stream);
  d.stream = nullptr;
  d.running = d.draining = false;
}

int PulseAudioDevice::open_stream(Stream stream, int inputDevice, int outputDevice, AudioCallbacks* callbacks) {
  if (initCount_ == 0) return own_error(PA_ERR_BADSTATE);
  Direction& d = dir(stream);
  Server::Lock lock(server_->loop);
  close_locked(d);
  if (!callbacks) return own_error(PA_ERR_INVALID);
  if (!server_->connected()) return server_->error();
  const bool isInput = stream == Stream::Input;
  const int index = isInput ? inputDevice : outputDevice;
  if (index < 0 || index >= static_cast<int>(devices_.size())) return own_error(PA_ERR_NOENTITY);
  const Device& device = devices_[static_cast<std::size_t>(index)];
  const bool followsDefault = index == 0;
  const std::string& name = isInput ? device.source : device.sink;
  if (!followsDefault && name.empty()) return own_error(PA_ERR_NOENTITY);

  const pa_sample_spec format{PA_SAMPLE_FLOAT32NE, static_cast<std::uint32_t>(kModemRate), 1};
  pa_proplist* props = pa_proplist_new();
  pa_proplist_sets(props, PA_PROP_MEDIA_NAME, isInput ? "receiver" : "transmitter");
  d.stream = pa_stream_new_with_proplist(server_->context, isInput ? "receiver" : "transmitter", &format, nullptr, props);
  pa_proplist_free(props);
  if (!d.stream) return server_->error();
  d.callbacks = callbacks;
  d.adapter = std::make_unique<StreamAdapter>(stream, kModemRate, 1, callbacks);
  d.zeros.assign(kHoleFrames, 0.0f);
  d.followsDefault = followsDefault;
  d.failed = false;
  d.lost.store(false, std::memory_order_relaxed);
  d.frames.store(0, std::memory_order_relaxed);
  d.underflows.store(0, std::memory_order_relaxed);
  d.overflows.store(0, std::memory_order_relaxed);
  pa_stream_set_state_callback(d.stream, Direction::on_state, &d);
  // Corked until started; a chosen device is kept (never moved elsewhere).
  auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_START_CORKED | PA_STREAM_ADJUST_LATENCY |
                                              (followsDefault ? 0 : PA_STREAM_DONT_MOVE));
  pa_buffer_attr attr{};
  attr.maxlength = static_cast<std::uint32_t>(-1);
  // No pre-buffering: the stream starts and stops by cork alone, and an
  // underrun does not stop it until the queue is refilled. The server plays
  // silence for what came too late and drops those samples when they come,
  // so that the tone after the gap keeps its timing (a shift of the symbol
  // clock garbles more than a short silence does).
  attr.prebuf = isInput ? static_cast<std::uint32_t>(-1) : 0;
  int err;
  const char* deviceArg = followsDefault ? nullptr : name.c_str();
  if (isInput) {
    attr.tlength = attr.minreq = static_cast<std::uint32_t>(-1);
    attr.fragsize = bytes_for_ms(kFragmentMs);
    pa_stream_set_read_callback(d.stream, Direction::on_read, &d);
    err = pa_stream_connect_record(d.stream, deviceArg, &attr, flags);
  } else {
    attr.tlength = bytes_for_ms(kTargetMs);
    attr.minreq = bytes_for_ms(kRequestMs);
    attr.fragsize = static_cast<std::uint32_t>(-1);
    pa_stream_set_write_callback(d.stream, Direction::on_write, &d);
    pa_stream_set_underflow_callback(d.stream, Direction::on_underflow, &d);
    pa_stream_set_overflow_callback(d.stream, Direction::on_overflow, &d);
    err = pa_stream_connect_playback(d.stream, deviceArg, &attr, flags, nullptr, nullptr);
  }
  if (err < 0) {
    const int code = server_->error();
    close_locked(d);
    return code;
  }
  pa_stream* s = d.stream;
  server_->wait_until([s] {
    const pa_stream_state_t st = pa_stream_get_state(s);
    return st == PA_STREAM_READY || !PA_STREAM_IS_GOOD(st);
  });
  if (pa_stream_get_state(s) != PA_STREAM_READY) {
    const int code = PA_STREAM_IS_GOOD(pa_stream_get_state(s)) ? own_error(PA_ERR_TIMEOUT) : server_->error();
    close_locked(d);
    return code;
  }
  if (const pa_buffer_attr* granted = pa_stream_get_buffer_attr(s)) d.attr = *granted;
  const char* used = pa_stream_get_device_name(s);
  d.deviceName = used ? used : "";
  d.failed = false;
  d.lost.store(false, std::memory_order_relaxed);
  return 0;
}

int PulseAudioDevice::start_stream(Stream stream) {
  Direction& d = dir(stream);
  if (initCount_ == 0 || !d.stream) return own_error(PA_ERR_BADSTATE);
  Server::Lock lock(server_->loop);
  if (d.failed || !server_->connected()) return server_->error();
  if (d.running) return own_error(PA_ERR_BADSTATE);
  d.adapter->reset();
  d.draining = false;
  // Nothing old: the input's buffer holds sound from before, the output's
  // the silence written while it was stopped. A flushed playback stream
  // asks to be filled anew; what it asks for before `running` is set is
  // silence, played before the generator's first samples. The playback
  // stream is uncorked once the queue holds a request's worth, so that it
  // does not start with an underrun.
  const bool flushed = server_->finish(pa_stream_flush(d.stream, nullptr, nullptr));
  d.running = true;
  d.lastCallMs.store(steady_ms(), std::memory_order_relaxed);
  if (stream == Stream::Output) {
    const std::uint64_t from = d.writtenBytes;
    const std::uint64_t enough = std::max<std::uint32_t>(d.attr.minreq, bytes_for_ms(kRequestMs));
    server_->wait_until([&d, from, enough] { return d.writtenBytes - from >= enough || d.failed; }, 500);
  }
  const bool uncorked = server_->finish(pa_stream_cork(d.stream, 0, nullptr, nullptr));
  if (!flushed || !uncorked) {
    d.running = false;
    return server_->error();
  }
  return 0;
}

int PulseAudioDevice::stop_stream(Stream stream) {
  Direction& d = dir(stream);
  if (initCount_ == 0 || !d.stream) return own_error(PA_ERR_BADSTATE);
  Server::Lock lock(server_->loop);
  if (!d.running) return own_error(PA_ERR_BADSTATE);
  if (stream == Stream::Output && !d.failed) {
    // What the tone generator made plays out: from now on the server gets
    // silence, and the stop waits as long as a sample written now takes to
    // be heard (the queue at the server and the card's own buffer).
    d.draining = true;
    pa_usec_t latency = 0;
    int negative = 0;
    if (server_->finish(pa_stream_update_timing_info(d.stream, nullptr, nullptr)) &&
        pa_stream_get_latency(d.stream, &latency, &negative) == 0 && !negative) {
      const auto wait = static_cast<int>(std::min<pa_usec_t>(latency / 1000 + kRequestMs, kDrainTimeoutMs));
      const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait);
      server_->wait_until([until] { return std::chrono::steady_clock::now() >= until; }, wait + 1000);
    }
  }
  d.running = false;
  d.draining = false;
  if (d.failed) return 0;
  return server_->finish(pa_stream_cork(d.stream, 1, nullptr, nullptr)) ? 0 : server_->error();
}

int PulseAudioDevice::close_stream(Stream stream) {
  Direction& d = dir(stream);
  if (initCount_ == 0 || !d.stream) return own_error(PA_ERR_BADSTATE);
  Server::Lock lock(server_->loop);
  close_locked(d);
  return 0;
}

int PulseAudioDevice::device_count() { return static_cast<int>(devices_.size()); }

std::string PulseAudioDevice::device_name(int index) {
  if (index < 0 || index >= device_count()) return {};
  return devices_[static_cast<std::size_t>(index)].description;
}

std::string PulseAudioDevice::device_host_api(int index) {
  if (index < 0 || index >= device_count()) return {};
  return serverKind_;
}

DeviceInfo PulseAudioDevice::device_info(int index) {
  DeviceInfo info;
  if (index < 0 || index >= device_count()) return info;
  const Device& d = devices_[static_cast<std::size_t>(index)];
  info.name = d.description;
  info.api = serverKind_;
  info.followsDefault = index == 0;
  info.input = info.followsDefault || !d.source.empty();
  info.output = info.followsDefault || !d.sink.empty();
  info.id = info.followsDefault ? "default" : (d.sink.empty() ? d.source : d.sink);
  info.defaultInput = d.defaultSource;
  info.defaultOutput = d.defaultSink;
  return info;
}

std::string PulseAudioDevice::error_text(int code) {
  if (!is_own_error(code)) return "Unknown error";
  return pa_strerror(kErrorBase - code);
}

bool PulseAudioDevice::stream_lost(Stream stream) {
  Direction& d = dir(stream);
  if (d.lost.load(std::memory_order_relaxed)) return true;
  if (initCount_ == 0 || !d.stream) return false;
  bool running;
  {
    Server::Lock lock(server_->loop);
    running = d.running && !d.draining;
    if (!server_->connected()) d.lost.store(true, std::memory_order_relaxed);
  }
  // A running stream is called at least every fragment; one that has been
  // quiet for long is served no more (a suspended or vanished device).
  if (running && steady_ms() - d.lastCallMs.load(std::memory_order_relaxed) > kLostAfterMs)
    d.lost.store(true, std::memory_order_relaxed);
  return d.lost.load(std::memory_order_relaxed);
}

StreamStats PulseAudioDevice::stream_stats(Stream stream) {
  Direction& d = dir(stream);
  StreamStats st;
  st.backend = serverKind_.empty() ? "PulseAudio" : serverKind_ + " (native)";
  st.frames = d.frames.load(std::memory_order_relaxed);
  st.underflows = d.underflows.load(std::memory_order_relaxed);
  st.overflows = d.overflows.load(std::memory_order_relaxed);
  // The server tells a playback stream of its overruns, a record stream of
  // nothing: what it drops there shows only as frames short of the clock.
  st.overflowsCounted = stream == Stream::Output;
  if (initCount_ == 0 || !d.stream) return st;
  Server::Lock lock(server_->loop);
  st.open = true;
  st.device = d.deviceName + (d.followsDefault ? " (desktop default)" : "");
  st.deviceRate = kModemRate;
  auto ms = [](std::uint32_t bytes) { return std::to_string(bytes / kFrameBytes * 1000 / kModemRate) + " ms"; };
  if (stream == Stream::Input)
    st.buffering = "fragment " + ms(d.attr.fragsize);
  else
    st.buffering = "target " + ms(d.attr.tlength) + ", requests of " + ms(d.attr.minreq);
  return st;
}

}  // namespace quorvel
