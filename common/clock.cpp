/*
 * Supplies two clocks with the same calls. SystemClock reads the steady clock and local calendar
 * time, and really sleeps. VirtualClock keeps a millisecond counter that tests move with
 * advance_ms or set_ms, and derives calendar time and epoch seconds from a fixed start. Its sleeps
 * are only added up, and every member locks one mutex so another thread can move the counter.
 */
#include "common/clock.h"

#include <chrono>
#include <ctime>
#include <thread>

namespace quorvel {

namespace {
LocalTime from_tm(const std::tm& t) {
  return {t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec};
}
}  // namespace

std::tm to_tm(const LocalTime& l) {
  std::tm t{};
  t.tm_year = l.year - 1900;
  t.tm_mon = l.month - 1;
  t.tm_mday = l.day;
  t.tm_hour = l.hour;
  t.tm_min = l.minute;
  t.tm_sec = l.second;
  t.tm_isdst = -1;
  return t;
}

std::int64_t SystemClock::now_ms() {
  using namespace std::chrono;
  // The steady clock never jumps when the wall time is changed, so now_ms counts from an
  // unspecified point, not the epoch.
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

LocalTime SystemClock::local_time() {
  const std::time_t now = std::time(nullptr);
  std::tm t{};
  localtime_r(&now, &t);
  return from_tm(t);
}

std::int64_t SystemClock::epoch_seconds() { return static_cast<std::int64_t>(std::time(nullptr)); }

void SystemClock::sleep_ms(int ms) {
  if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

VirtualClock::VirtualClock(LocalTime startLocal, std::int64_t startEpochSeconds)
    : start_(startLocal), startEpoch_(startEpochSeconds) {}

void VirtualClock::advance_ms(std::int64_t ms) {
  std::lock_guard lock(mutex_);
  nowMs_ += ms;
}

void VirtualClock::set_ms(std::int64_t ms) {
  std::lock_guard lock(mutex_);
  nowMs_ = ms;
}

std::int64_t VirtualClock::now_ms() {
  std::lock_guard lock(mutex_);
  return nowMs_;
}

LocalTime VirtualClock::local_time() {
  std::lock_guard lock(mutex_);
  // Calendar arithmetic through timegm on the broken-down start time, so
  // days, months and years roll over correctly.
  std::tm t = to_tm(start_);
  const std::time_t base = timegm(&t);
  // Whole seconds only: 2999 ms adds 2 seconds. timegm and gmtime_r both use UTC, so no time zone
  // or daylight saving shift enters.
  const std::time_t now = base + static_cast<std::time_t>(nowMs_ / 1000);
  std::tm out{};
  gmtime_r(&now, &out);
  return from_tm(out);
}

std::int64_t VirtualClock::epoch_seconds() {
  std::lock_guard lock(mutex_);
  return startEpoch_ + nowMs_ / 1000;
}

void VirtualClock::sleep_ms(int ms) {
  std::lock_guard lock(mutex_);
  // Nothing waits; the total stays for slept_ms to report.
  sleptMs_ += ms;
}

std::int64_t VirtualClock::slept_ms() {
  std::lock_guard lock(mutex_);
  return sleptMs_;
}

}  // namespace quorvel
