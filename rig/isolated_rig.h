// The radio kept in a process of its own: the serial line and the Hamlib
// connection that key the radio, held by the rig-control helper quorvel-rig
// (rig_helper_main.cpp) on the program's behalf.
//
// Why: the radio must be released however the program ends, including the
// ends it cannot catch (SIGKILL, a crash, the out-of-memory killer). The
// helper sees the end of its connection at once and releases the radio.
// And a rig library that crashes or hangs (Hamlib on a port that sends
// garbage, a rigctld that answers one byte at a time) takes the helper down,
// not the program, the window or the keyed radio.
//
// Every request has a deadline. A helper that does not answer in time is
// killed; one that ends is reported. Either way the port closes itself
// (is_open() turns false: the radio is given up, not keyed again and again),
// and a fresh helper is started once, in the background, to release the
// radio as the old one had it (not waited for; it ends within 15 s). A
// helper that ends while nobody asks anything of it (between keying and
// release) is noticed by a watching thread, which starts that release at
// once; the port reports the end at its next request.
//
// The helper is found beside the running program (the build folder), else
// where `cmake --install` or the package puts it, relative to the program's
// folder and then at the configured prefix (find_rig_helper). The classes are used
// from one thread (the window thread); the watching thread only starts
// the release.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "rig/hamlib_port.h"
#include "rig/rig_wire.h"
#include "rig/serial_line.h"

namespace quorvel {

// The helper program: quorvel-rig beside the running program when there is
// one, else the installed one (../libexec/quorvel/quorvel-rig from the
// program's folder, else under the configured prefix).
std::string find_rig_helper();
// The same for the program at `program`.
std::string find_rig_helper(const std::filesystem::path& program);

// How long a request may take before the helper is given up.
struct RigDeadlines {
  std::chrono::milliseconds open{10000};  // connecting: Hamlib may probe a silent radio for seconds
  std::chrono::milliseconds act{2000};    // keying, releasing, a line or a write
  std::chrono::milliseconds close{3000};  // releasing and disconnecting
};

// One helper process and the conversation with it.
class RigProcess {
 public:
  enum class Result { Answered, NoAnswer, Ended };
  RigProcess() = default;
  ~RigProcess();
  RigProcess(const RigProcess&) = delete;
  RigProcess& operator=(const RigProcess&) = delete;

  // Starts the helper. False with `error` (one line) when it cannot start.
  // `dialFd`, when not -1, becomes the helper's dial channel (its standard
  // output; rig_wire.h).
  bool start(const std::string& program, std::string& error, int dialFd = -1);
  // Sends `request` and waits at most `deadline` for the answer. NoAnswer:
  // none came in time (the helper has been killed). Ended: the helper ended
  // or broke the conversation (how() says how it ended).
  Result call(const rigwire::Fields& request, rigwire::Fields& answer, std::chrono::milliseconds deadline);
  // From now on an end of the helper that was not asked for, noticed by
  // call() or by a watching thread while idle, runs `onLost` once (on either
  // thread).
  void watch(std::function<void()> onLost);
  // Asks the helper to close and end; waits at most `deadline`. False when
  // it did not answer (it has been killed, and onLost ran).
  bool finish(std::chrono::milliseconds deadline, rigwire::Fields& answer);
  // How the helper ended: "crashed (signal 6, Aborted)", "ended (status 3)".
  std::string how() const { return how_; }
  pid_t pid() const { return pid_; }

 private:
  void kill_and_reap();
  void reap();
  void lost();
  void stop_watching();

  pid_t pid_ = -1;
  int fd_ = -1;
  std::string buffer_;
  std::string how_;
  std::function<void()> onLost_;
  std::atomic<bool> lostHandled_{false};
  std::thread watcher_;
  int stopPipe_[2] = {-1, -1};
};

// Starts a helper that opens the radio with the request's settings, releases
// it and ends; not waited for.
void start_release_helper(const std::string& program, const rigwire::Fields& request);

// With a dial listener, the helper gets a dial channel (a packet socket):
// a thread here reads what the helper writes there and hands it to the
// listener; when the connection closes or is given up, the listener hears
// that the radio reports no frequency any more.
class IsolatedHamlibRig final : public HamlibPort {
 public:
  explicit IsolatedHamlibRig(std::string helper = find_rig_helper(), RigDeadlines deadlines = {});
  ~IsolatedHamlibRig() override;

  bool open(const HamlibSettings& settings) override;
  void close() override;
  bool is_open() const override { return process_ != nullptr; }
  bool set_ptt(bool on) override;
  std::string last_error() const override { return error_; }
  std::vector<RigModel> models() override;
  void set_dial_listener(DialListener listener) override;

  // The helper's process id while open (tests), else -1.
  pid_t helper_pid() const { return process_ ? process_->pid() : -1; }

 private:
  void give_up(RigProcess::Result r, const std::string& doing);
  void start_dial_reader(int fd);
  // Stops the reading thread and tells the listener there is no reading.
  void stop_dial_reader();
  void tell(std::optional<double> frequencyMhz, std::string_view mode);

  std::string helper_;
  RigDeadlines deadlines_;
  std::unique_ptr<RigProcess> process_;
  HamlibSettings settings_;
  std::string where_;
  std::string error_;
  std::mutex listenerMutex_;  // the listener and its calls
  DialListener listener_;
  std::thread dialReader_;
  int dialFd_ = -1;
  int dialStop_[2] = {-1, -1};
};

class IsolatedSerialLine final : public SerialLine {
 public:
  explicit IsolatedSerialLine(std::string helper = find_rig_helper(), RigDeadlines deadlines = {});
  ~IsolatedSerialLine() override;

  bool open(const SerialSettings& settings) override;
  void close() override;
  bool is_open() const override { return process_ != nullptr; }
  bool write(const std::uint8_t* bytes, std::size_t count) override;
  LineControl set_dtr(bool on) override;
  LineControl set_rts(bool on) override;
  std::string open_note() const override { return note_; }
  void set_release_command(const std::vector<std::uint8_t>& bytes) override;

  pid_t helper_pid() const { return process_ ? process_->pid() : -1; }

 private:
  // One request with the `act` deadline; false (and the line closed) when
  // the helper did not answer or ended.
  bool ask(const rigwire::Fields& request, rigwire::Fields& answer);
  LineControl line(const char* which, bool on);

  std::string helper_;
  RigDeadlines deadlines_;
  std::unique_ptr<RigProcess> process_;
  SerialSettings settings_;
  std::string note_;
  // What the watching thread hands a fresh helper: the settings and the
  // release command, as last sent.
  std::shared_ptr<std::mutex> releaseMutex_ = std::make_shared<std::mutex>();
  std::shared_ptr<rigwire::Fields> releaseRequest_ = std::make_shared<rigwire::Fields>();
  std::string releaseCommand_;
};

}  // namespace quorvel
