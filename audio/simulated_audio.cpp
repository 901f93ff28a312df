/*
 * Keeps the simulated device's bookkeeping behind two kinds of lock. mutex_ guards the call log,
 * the failure list and the initialisation count. Each stream's callbackMutex guards that stream's
 * flags and callback pointer, and it is held while run_input() or run_output() calls back, so
 * stop_stream() and close_stream() wait for a callback in progress. Every AudioDevice operation
 * first asks injected() for a planned failure, then checks its state, and passes its text and
 * result through record(). initialize() and terminate() count nesting, and devices are listed only
 * while that count is above zero.
 */
#include "audio/simulated_audio.h"

namespace quorvel {

namespace {
const char* stream_name(Stream s) { return s == Stream::Input ? "Input" : "Output"; }
}  // namespace

SimulatedAudioDevice::SimulatedAudioDevice(std::vector<std::string> deviceNames) {
  for (std::string& name : deviceNames) {
    DeviceInfo d;
    d.id = "simulated:" + name;
    d.name = std::move(name);
    devices_.push_back(std::move(d));
  }
}

void SimulatedAudioDevice::set_devices(std::vector<DeviceInfo> devices) {
  std::lock_guard lock(mutex_);
  devices_ = std::move(devices);
}

std::vector<std::string> SimulatedAudioDevice::calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

void SimulatedAudioDevice::clear_calls() {
  std::lock_guard lock(mutex_);
  calls_.clear();
}

void SimulatedAudioDevice::set_failure(Op op, int code, std::optional<Stream> stream, int times) {
  std::lock_guard lock(mutex_);
  failures_.push_back({op, stream, code, times});
}

void SimulatedAudioDevice::clear_failures() {
  std::lock_guard lock(mutex_);
  failures_.clear();
}

int SimulatedAudioDevice::injected(Op op, std::optional<Stream> stream) {
  std::lock_guard lock(mutex_);
  for (auto it = failures_.begin(); it != failures_.end(); ++it) {
    // A failure set without a stream matches either stream. An operation asked without a stream
    // (initialize, terminate) matches a failure of that op set for any stream. The first match in
    // setting order wins.
    if (it->op != op || (it->stream && stream && *it->stream != *stream)) continue;
    const int code = it->code;
    // Only positive counts run down, so a failure set with zero or negative times stays until
    // clear_failures().
    if (it->times > 0 && --it->times == 0) failures_.erase(it);
    return code;
  }
  return 0;
}

int SimulatedAudioDevice::record(std::string text, int code) {
  if (code != 0) text += " -> " + std::to_string(code);
  {
    std::lock_guard lock(mutex_);
    calls_.push_back(text);
  }
  // The lock is already released here, so an observer may call back into the device (calls(),
  // init_count()) without deadlocking on mutex_.
  if (observer) observer(text);
  return code;
}

bool SimulatedAudioDevice::is_open(Stream s) const {
  std::lock_guard lock(state(s).callbackMutex);
  return state(s).open;
}

bool SimulatedAudioDevice::is_running(Stream s) const {
  std::lock_guard lock(state(s).callbackMutex);
  return state(s).running;
}

int SimulatedAudioDevice::init_count() const {
  std::lock_guard lock(mutex_);
  return initCount_;
}

bool SimulatedAudioDevice::run_input(const float* interleaved, unsigned long frames) {
  StreamState& st = state(Stream::Input);
  std::lock_guard lock(st.callbackMutex);
  if (!st.running || !st.callbacks) return false;
  // The callback runs under callbackMutex. A non-zero return stops the stream, but the call still
  // counts as having run.
  if (st.callbacks->input_callback(interleaved, frames) != 0) st.running = false;
  return true;
}

bool SimulatedAudioDevice::run_output(float* interleaved, unsigned long frames) {
  StreamState& st = state(Stream::Output);
  std::lock_guard lock(st.callbackMutex);
  if (!st.running || !st.callbacks) return false;
  if (st.callbacks->output_callback(interleaved, frames) != 0) st.running = false;
  return true;
}

int SimulatedAudioDevice::initialize() {
  int code = injected(Op::Initialize, std::nullopt);
  if (code == 0) {
    std::lock_guard lock(mutex_);
    ++initCount_;
  }
  return record("initialize", code);
}

int SimulatedAudioDevice::terminate() {
  int code = injected(Op::Terminate, std::nullopt);
  if (code == 0) {
    std::lock_guard lock(mutex_);
    // An unmatched terminate fails with kNotInitialized and leaves the count at zero.
    if (initCount_ > 0)
      --initCount_;
    else
      code = kNotInitialized;
  }
  return record("terminate", code);
}

int SimulatedAudioDevice::open_stream(Stream s, int inputDevice, int outputDevice, AudioCallbacks* callbacks) {
  int code = injected(Op::Open, s);
  // device_count() is 0 while the device is not initialised, but kNotInitialized is checked first,
  // so that code is reported rather than kInvalidDevice.
  const int count = device_count();
  if (code == 0 && init_count() == 0) code = kNotInitialized;
  // The stream's own direction needs a device; the other one may be none
  // (-1, a device of another sound system), as with the real libraries.
  const int own = s == Stream::Input ? inputDevice : outputDevice;
  const int other = s == Stream::Input ? outputDevice : inputDevice;
  // Example with two devices: "open Input 1 -1" passes, while "open Input -1 0" and "open Output 0
  // 2" fail with kInvalidDevice.
  if (code == 0 && (own < 0 || own >= count || other < -1 || other >= count)) code = kInvalidDevice;
  if (code == 0) {
    StreamState& st = state(s);
    std::lock_guard lock(st.callbackMutex);
    // Opening a stream that is already open is allowed and resets it: stopped, not lost, and using
    // the new callbacks.
    st.open = true;
    st.running = false;
    st.lost = false;
    st.callbacks = callbacks;
  }
  return record(
      std::string("open ") + stream_name(s) + " " + std::to_string(inputDevice) + " " + std::to_string(outputDevice),
      code);
}

void SimulatedAudioDevice::lose_stream(Stream s) {
  StreamState& st = state(s);
  std::lock_guard lock(st.callbackMutex);
  st.lost = true;
}

bool SimulatedAudioDevice::stream_lost(Stream s) {
  StreamState& st = state(s);
  std::lock_guard lock(st.callbackMutex);
  return st.lost;
}

int SimulatedAudioDevice::start_stream(Stream s) {
  int code = injected(Op::Start, s);
  if (code == 0) {
    StreamState& st = state(s);
    std::lock_guard lock(st.callbackMutex);
    if (!st.open)
      code = kNotOpen;
    else if (st.running)
      code = kAlreadyRunning;
    else
      st.running = true;
  }
  return record(std::string("start ") + stream_name(s), code);
}

int SimulatedAudioDevice::stop_stream(Stream s) {
  int code = injected(Op::Stop, s);
  if (code == 0) {
    StreamState& st = state(s);
    std::lock_guard lock(st.callbackMutex);  // waits for a callback in progress
    if (!st.open)
      code = kNotOpen;
    else if (!st.running)
      code = kAlreadyStopped;
    else
      st.running = false;
  }
  return record(std::string("stop ") + stream_name(s), code);
}

int SimulatedAudioDevice::close_stream(Stream s) {
  int code = injected(Op::Close, s);
  if (code == 0) {
    StreamState& st = state(s);
    std::lock_guard lock(st.callbackMutex);
    if (!st.open) {
      code = kNotOpen;
    } else {
      st.open = false;
      st.running = false;
      // lost is left unchanged here; only a new open_stream() clears it.
      st.callbacks = nullptr;
    }
  }
  return record(std::string("close ") + stream_name(s), code);
}

int SimulatedAudioDevice::device_count() {
  std::lock_guard lock(mutex_);
  return initCount_ > 0 ? static_cast<int>(devices_.size()) : 0;
}

std::string SimulatedAudioDevice::device_name(int index) { return device_info(index).name; }

DeviceInfo SimulatedAudioDevice::device_info(int index) {
  // device_count() takes mutex_ itself, so it runs before this lock_guard, since std::mutex is not
  // recursive.
  if (index < 0 || index >= device_count()) return {};
  std::lock_guard lock(mutex_);
  return devices_[static_cast<std::size_t>(index)];
}

std::string SimulatedAudioDevice::error_text(int code) {
  switch (code) {
    case 0: return "Success";
    case kNotInitialized: return "Audio library not initialized";
    case kInvalidDevice: return "Invalid device";
    case kNotOpen: return "Stream not open";
    case kAlreadyRunning: return "Stream is not stopped";
    case kAlreadyStopped: return "Stream is stopped";
    // Injected codes outside the simulated library's own set get this generic text.
    default: return "Simulated audio error " + std::to_string(code);
  }
}

}  // namespace quorvel
