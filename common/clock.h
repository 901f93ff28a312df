// The clock port: wall-clock time and short waits. SystemClock is the real
// one; VirtualClock runs the simulated band and the tests, so that a
// 30-minute beacon or a 5-second reply delay takes milliseconds.
#pragma once

#include <cstdint>
#include <ctime>
#include <mutex>

namespace quorvel {

struct LocalTime {
  int year = 1970, month = 1, day = 1, hour = 0, minute = 0, second = 0;
};

// The broken-down form of a local time (tm_isdst unknown: -1).
std::tm to_tm(const LocalTime& t);

class Clock {
 public:
  virtual ~Clock() = default;
  // Milliseconds on a steady clock (the origin is arbitrary).
  virtual std::int64_t now_ms() = 0;
  // Local date and time.
  virtual LocalTime local_time() = 0;
  // Seconds since the epoch (seeds the alert acknowledgement delay).
  virtual std::int64_t epoch_seconds() = 0;
  // Waits on the calling thread.
  virtual void sleep_ms(int ms) = 0;
};

class SystemClock final : public Clock {
 public:
  std::int64_t now_ms() override;
  LocalTime local_time() override;
  std::int64_t epoch_seconds() override;
  void sleep_ms(int ms) override;
};

// Virtual time: advanced by its driver. A wait returns at once (the driver
// owns time) and is added to `sleptMs` for the tests to see.
class VirtualClock final : public Clock {
 public:
  // `startLocal` is the local time at virtual time 0.
  explicit VirtualClock(LocalTime startLocal = {}, std::int64_t startEpochSeconds = 0);
  void advance_ms(std::int64_t ms);
  void set_ms(std::int64_t ms);
  std::int64_t now_ms() override;
  LocalTime local_time() override;
  std::int64_t epoch_seconds() override;
  void sleep_ms(int ms) override;
  std::int64_t slept_ms();

 private:
  std::mutex mutex_;
  LocalTime start_;
  std::int64_t startEpoch_;
  std::int64_t nowMs_ = 0;
  std::int64_t sleptMs_ = 0;
};

}  // namespace quorvel
