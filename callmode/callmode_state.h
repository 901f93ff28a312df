// CallModeState: the state of the selective-calling layer.
//
// Threads: the receive step (input audio thread) owns the capture fields
// (history, senderCall, sentence, token positions, snrText, the work
// buffers). The window thread and the receive step share the flags, which
// are atomic words. The HeardList copy, lastFileName and the open alerts are
// shared too and guarded by `lock` (never taken together with Station::mutex).
#pragma once

#include "common/relaxed.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <vector>

namespace quorvel {

struct CallModeState {
  static constexpr int kHistoryLength = 23;
  static constexpr int kSenderCallSize = 21;
  static constexpr int kSentenceSize = 32000;
  static constexpr int kSentenceMaxChars = kSentenceSize - 1;
  static constexpr int kAlertTextSize = 1024;
  static constexpr int kFileNameSize = 256;
  static constexpr int kHeardListMax = 10;
  static constexpr int kSnrTextSize = 32;
  // Room for a line feed, a callsign, ":" and a whole sentence.
  static constexpr int kWorkSize = kSentenceSize + 128;

  CallModeState() {
    history.fill('(');
    std::snprintf(lastFileName.data(), lastFileName.size(), "%s.txt", "[000]");
    std::snprintf(heardList[0].data(), heardList[0].size(), "%s", "allcall");
    printBuffer.resize(kWorkSize);
    replyBuffer.resize(kWorkSize);
    pendingAlerts.reserve(64);
  }

  // ---- flags shared with the window thread ----
  Relaxed<bool> callModeOn{false};
  Relaxed<bool> active{false};
  Relaxed<bool> soundOn{false};
  Relaxed<bool> cqCalling{false};
  Relaxed<bool> headerOpen{false};
  Relaxed<bool> fileFlag{false};
  Relaxed<bool> cqPrint{true};
  Relaxed<int> soundInterval{1800000};  // ms, BeaconTimer period
  // ReplyTimer ticks that found the channel busy since a reply was last given up.
  Relaxed<int> busyCount{0};
  // CallCheck of the own callsign; refreshed before every Active transmission.
  std::uint8_t ownCheck = 0;

  // ---- receive step (input audio thread) ----
  std::array<char, kHistoryLength> history{};  // oldest at 0, newest at 22
  bool endMarkSeen = false;
  std::array<char, kSenderCallSize> senderCall{};
  std::uint8_t senderCheck = 0;
  std::array<char, kSentenceSize> sentence{};
  int sentenceLength = 0;
  int firstTokenPos = 0;
  int lastTokenPos = 0;
  std::array<char, kSnrTextSize> snrText{};
  int snrNumber = 0;  // the number written into snrText
  std::array<char, kAlertTextSize> alertText{};
  // Work buffers for printed text and replies, sized once here.
  std::vector<char> printBuffer;
  std::vector<char> replyBuffer;

  // ---- shared, guarded by `lock` ----
  std::mutex lock;
  std::array<char, kFileNameSize> lastFileName{};
  std::array<std::array<char, kSenderCallSize>, kHeardListMax> heardList{};
  int heardCount = 1;      // entry 0 is "allcall"
  int heardSelected = -1;  // the entry the operator picked last
  struct PendingAlert {
    int id;
    std::array<char, kSenderCallSize> senderCall;
  };
  std::vector<PendingAlert> pendingAlerts;  // ALERT dialogs still open
  int nextAlertId = 1;
  // The senders of the last headers accepted, in any state, with the UTC
  // second each was heard (for the logbook's "Log QSO" dialog): slot
  // headerCount % kRecentHeaders is written next.
  static constexpr int kRecentHeaders = 8;
  struct HeardHeader {
    std::array<char, kSenderCallSize> call{};
    std::int64_t utc = 0;
  };
  std::array<HeardHeader, kRecentHeaders> recentHeaders{};
  std::uint64_t headerCount = 0;
};

}  // namespace quorvel
