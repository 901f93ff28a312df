// The simulated operators of the soak: one of them acts every 30 to 60 s of
// virtual time when the band is quiet, going through every kind of action
// in a shuffled round, and looks after the stations the actions leave
// changed (a slower speed, Sleep, a reply left in the TransmitPane).
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "tools/simulated_band.h"

namespace quorvel {

// A message sent as a file sentence: who should store it and what.
struct SentMessage {
  std::size_t station;  // index of the receiving station
  std::string name;     // "[soak1]"
  std::string text;     // what follows the name
};

class SoakOperator {
 public:
  enum class Action {
    Chat,
    Report,
    Slower,
    Faster,
    Version,
    Location,
    Message,
    Relay,
    DelayedRelay,
    Alert,
    WakeUp,
    File,
    AllFile,
    AllChat,
    Cq,
    QtcButton,
    QthButton,
    HeardPick,
    RelayFile,
    Count
  };

  SoakOperator(SimulatedBand& band, std::uint64_t seed);
  // The beacons: two stations send one every 10 and every 30 minutes.
  void start_beacons();
  // Called after every slice of virtual time.
  void tick();

  std::uint64_t actions() const { return actions_; }
  // The file sentences sent since the last call.
  std::vector<SentMessage> take_sent() { return std::exchange(sent_, {}); }

 private:
  struct Fixup {
    std::int64_t dueMs;
    std::size_t station;
    enum class Kind { RestoreSpeed, Wake } kind;
  };
  std::int64_t now_ms();
  bool quiet();
  bool idle(std::size_t i);
  void look_after_stations();
  void act();
  void act(Action a, std::size_t from, std::size_t to, std::size_t third);
  void send(std::size_t i, const std::string& text);
  void command(std::size_t i, int id);
  void step(std::size_t i, ScenarioStep::Kind kind, const std::string& text, int number = 0);
  const std::string& call(std::size_t i);
  std::string phrase();
  std::size_t pick(std::size_t excludeA, std::size_t excludeB = SIZE_MAX);

  SimulatedBand& band_;
  std::mt19937_64 rng_;
  std::vector<Action> deck_;
  std::vector<Fixup> fixups_;
  std::vector<std::int64_t> paneSince_;  // a TransmitPane left holding text, since (ms); -1 none
  std::vector<SentMessage> sent_;
  std::int64_t nextActionMs_ = 20000;
  std::int64_t busySinceMs_ = -1;
  std::uint64_t serial_ = 0, actions_ = 0;
};

}  // namespace quorvel
