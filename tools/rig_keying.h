// The radio of "jvkmodem transmit --rig": Hamlib in the rig-control helper
// (IsolatedHamlibRig, isolated_rig.h), remembering every keying failure, so
// the command can report them (the station itself ignores them, as it
// ignores serial errors). The helper releases the radio however the command
// ends, and a Hamlib that crashes or hangs there is reported, not fatal.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "rig/isolated_rig.h"

namespace quorvel {

class RecordingRig final : public HamlibPort {
 public:
  bool open(const HamlibSettings& settings) override { return rig_.open(settings); }
  void close() override;
  bool is_open() const override { return rig_.is_open(); }
  bool set_ptt(bool on) override;
  std::string last_error() const override { return rig_.last_error(); }
  std::vector<RigModel> models() override { return rig_.models(); }
  // Every failed keying or release, in order.
  const std::vector<std::string>& failures() const { return failures_; }

 private:
  IsolatedHamlibRig rig_;
  std::vector<std::string> failures_;
};

// Reads --rig (hamlib:MODEL[:DEVICE[:SPEED]] or rigctld:HOST[:PORT]) and
// --ptt (CAT, DTR, RTS or CM108, with :DEVICE for another port; hamlib:
// radios only) and connects to the radio. On failure prints one line
// "jvkmodem COMMAND: ..." on standard error and returns null.
std::unique_ptr<RecordingRig> connect_rig_option(const std::string& rig, const std::string& ptt, const char* command);

}  // namespace quorvel
