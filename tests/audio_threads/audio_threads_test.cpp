// What the two audio callbacks do during a whole CallMode exchange on the
// simulated band: a request with its header, the reply it triggers, a
// heard-log record, a received file, an alert, the echo of a long
// transmission and the switching between transmit and receive. The test
// program counts every allocation and every file opened or written while a
// thread is inside one of the station's callbacks, and every call that can
// wait for a lock (a mutex, a reader-writer lock, a condition, a semaphore;
// a try-lock never waits and is not counted); all must stay zero.
//
// The counters replace the allocator, the C library's file functions and
// the thread library's waiting calls for this program only (they hand on to
// the real ones). Under a sanitizer, which
// replaces them itself, the test is skipped.
#include <dlfcn.h>
#include <fcntl.h>
#include <gmock/gmock.h>
#include <pthread.h>
#include <semaphore.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "common/audio_callback_scope.h"
#include "tests/integration/band_fixture.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QUORVEL_COUNT_CALLBACKS 0
#else
#define QUORVEL_COUNT_CALLBACKS 1
#endif

namespace {

std::atomic<long> g_allocations{0};
std::atomic<long> g_fileOpens{0};
std::atomic<long> g_fileWrites{0};
std::atomic<long> g_lockWaits{0};

bool in_callback() { return quorvel::AudioCallbackScope::active(); }

bool regular_file(int fd) {
  struct stat st {};
  return ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

#if QUORVEL_COUNT_CALLBACKS
extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* __libc_memalign(std::size_t, std::size_t);

// Every allocation, operator new's included, comes through these.
void* malloc(std::size_t n) {
  if (in_callback()) ++g_allocations;
  return __libc_malloc(n);
}
void* calloc(std::size_t n, std::size_t size) {
  if (in_callback()) ++g_allocations;
  return __libc_calloc(n, size);
}
void* realloc(void* p, std::size_t n) {
  if (in_callback()) ++g_allocations;
  return __libc_realloc(p, n);
}
void* aligned_alloc(std::size_t alignment, std::size_t n) {
  if (in_callback()) ++g_allocations;
  return __libc_memalign(alignment, n);
}
int posix_memalign(void** out, std::size_t alignment, std::size_t n) {
  if (in_callback()) ++g_allocations;
  void* p = __libc_memalign(alignment, n);
  if (!p) return ENOMEM;
  *out = p;
  return 0;
}
}  // extern "C"

namespace {

// The real functions, looked up before any callback runs.
template <typename F>
F real(const char* name) {
  return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}
using OpenFn = int (*)(const char*, int, ...);
using OpenAtFn = int (*)(int, const char*, int, ...);
using FopenFn = FILE* (*)(const char*, const char*);
using WriteFn = ssize_t (*)(int, const void*, std::size_t);
using PwriteFn = ssize_t (*)(int, const void*, std::size_t, off_t);
using FwriteFn = std::size_t (*)(const void*, std::size_t, std::size_t, FILE*);
using FputsFn = int (*)(const char*, FILE*);
const OpenFn real_open = real<OpenFn>("open");
const OpenFn real_open64 = real<OpenFn>("open64");
const OpenAtFn real_openat = real<OpenAtFn>("openat");
const OpenAtFn real_openat64 = real<OpenAtFn>("openat64");
const FopenFn real_fopen = real<FopenFn>("fopen");
const FopenFn real_fopen64 = real<FopenFn>("fopen64");
const WriteFn real_write = real<WriteFn>("write");
const PwriteFn real_pwrite = real<PwriteFn>("pwrite");
const FwriteFn real_fwrite = real<FwriteFn>("fwrite");
const FputsFn real_fputs = real<FputsFn>("fputs");

mode_t mode_argument(int flags, std::va_list args) {
  return (flags & (O_CREAT | O_TMPFILE)) ? static_cast<mode_t>(va_arg(args, unsigned)) : 0;
}

}  // namespace

extern "C" {
int open(const char* path, int flags, ...) {
  std::va_list args;
  va_start(args, flags);
  const mode_t mode = mode_argument(flags, args);
  va_end(args);
  if (in_callback()) ++g_fileOpens;
  return real_open(path, flags, mode);
}
int open64(const char* path, int flags, ...) {
  std::va_list args;
  va_start(args, flags);
  const mode_t mode = mode_argument(flags, args);
  va_end(args);
  if (in_callback()) ++g_fileOpens;
  return real_open64(path, flags, mode);
}
int openat(int dir, const char* path, int flags, ...) {
  std::va_list args;
  va_start(args, flags);
  const mode_t mode = mode_argument(flags, args);
  va_end(args);
  if (in_callback()) ++g_fileOpens;
  return real_openat(dir, path, flags, mode);
}
int openat64(int dir, const char* path, int flags, ...) {
  std::va_list args;
  va_start(args, flags);
  const mode_t mode = mode_argument(flags, args);
  va_end(args);
  if (in_callback()) ++g_fileOpens;
  return real_openat64(dir, path, flags, mode);
}
FILE* fopen(const char* path, const char* mode) {
  if (in_callback()) ++g_fileOpens;
  return real_fopen(path, mode);
}
FILE* fopen64(const char* path, const char* mode) {
  if (in_callback()) ++g_fileOpens;
  return real_fopen64(path, mode);
}
// Writes to regular files only: waking the window loop writes to an event
// counter, which is no file.
ssize_t write(int fd, const void* data, std::size_t n) {
  if (in_callback() && regular_file(fd)) ++g_fileWrites;
  return real_write(fd, data, n);
}
ssize_t pwrite(int fd, const void* data, std::size_t n, off_t at) {
  if (in_callback() && regular_file(fd)) ++g_fileWrites;
  return real_pwrite(fd, data, n, at);
}
std::size_t fwrite(const void* data, std::size_t size, std::size_t n, FILE* f) {
  if (in_callback() && regular_file(::fileno(f))) ++g_fileWrites;
  return real_fwrite(data, size, n, f);
}
int fputs(const char* text, FILE* f) {
  if (in_callback() && regular_file(::fileno(f))) ++g_fileWrites;
  return real_fputs(text, f);
}
}  // extern "C"

namespace {

// Looked up at the first call: the thread library may be called before this
// program's own objects are made.
template <typename F>
F lazily(std::atomic<F>& slot, const char* name) {
  F f = slot.load(std::memory_order_acquire);
  if (!f) {
    f = real<F>(name);
    slot.store(f, std::memory_order_release);
  }
  return f;
}
std::atomic<int (*)(pthread_mutex_t*)> real_mutex_lock{nullptr};
std::atomic<int (*)(pthread_mutex_t*, const timespec*)> real_mutex_timedlock{nullptr};
std::atomic<int (*)(pthread_rwlock_t*)> real_rdlock{nullptr};
std::atomic<int (*)(pthread_rwlock_t*)> real_wrlock{nullptr};
std::atomic<int (*)(pthread_cond_t*, pthread_mutex_t*)> real_cond_wait{nullptr};
std::atomic<int (*)(pthread_cond_t*, pthread_mutex_t*, const timespec*)> real_cond_timedwait{nullptr};
std::atomic<int (*)(sem_t*)> real_sem_wait{nullptr};

void count_wait() {
  if (in_callback()) ++g_lockWaits;
}

}  // namespace

extern "C" {
int pthread_mutex_lock(pthread_mutex_t* m) {
  count_wait();
  return lazily(real_mutex_lock, "pthread_mutex_lock")(m);
}
int pthread_mutex_timedlock(pthread_mutex_t* m, const timespec* until) {
  count_wait();
  return lazily(real_mutex_timedlock, "pthread_mutex_timedlock")(m, until);
}
int pthread_rwlock_rdlock(pthread_rwlock_t* l) {
  count_wait();
  return lazily(real_rdlock, "pthread_rwlock_rdlock")(l);
}
int pthread_rwlock_wrlock(pthread_rwlock_t* l) {
  count_wait();
  return lazily(real_wrlock, "pthread_rwlock_wrlock")(l);
}
int pthread_cond_wait(pthread_cond_t* c, pthread_mutex_t* m) {
  count_wait();
  return lazily(real_cond_wait, "pthread_cond_wait")(c, m);
}
int pthread_cond_timedwait(pthread_cond_t* c, pthread_mutex_t* m, const timespec* until) {
  count_wait();
  return lazily(real_cond_timedwait, "pthread_cond_timedwait")(c, m, until);
}
int sem_wait(sem_t* s) {
  count_wait();
  return lazily(real_sem_wait, "sem_wait")(s);
}
}  // extern "C"
#endif

namespace quorvel::band_test {
namespace {

using ::testing::HasSubstr;

// The whole exchange on the band fixture, under the name of what it proves.
class AudioThreads : public BandTest {};

TEST_F(AudioThreads, NeverAllocateBlockOrTouchAFile) {
#if !QUORVEL_COUNT_CALLBACKS
  GTEST_SKIP() << "a sanitizer replaces the allocator itself";
#else
  // The counters see a callback: an allocation made inside one is counted.
  {
    const long before = g_allocations.load();
    const AudioCallbackScope scope;
    void* volatile p = std::malloc(16);
    std::free(p);
    ASSERT_EQ(g_allocations.load(), before + 1) << "the allocation counter is not installed";
    const long waitsBefore = g_lockWaits.load();
    std::mutex m;
    { const std::lock_guard lock(m); }
    ASSERT_EQ(g_lockWaits.load(), waitsBefore + 1) << "the lock counter is not installed";
  }

  // A (g4abc) asks B (k1abc) for a report, sends B a file and an alert, and
  // then a long text of its own; B answers the request.
  std::vector<ScenarioStep> steps;
  send_at(steps, 1.0, "A", "k1abc?");
  send_at(steps, 20.0, "A", "k1abc#[note]the antenna is up");
  send_at(steps, 45.0, "A", "k1abc|fire");
  std::string longText;
  for (int i = 0; i < 6; ++i) longText += "the quick brown fox jumps over the lazy dog " + std::to_string(i) + " ";
  send_at(steps, 70.0, "A", longText);
  const Scenario sc = scenario(175, {station("A", "g4abc"), station("B", "k1abc")}, steps);
  make(sc);
  g_allocations = 0;
  g_fileOpens = 0;
  g_fileWrites = 0;
  g_lockWaits = 0;
  band_->run();

  // The exchange took place: B replied, logged A, stored the file and
  // showed the alert; A's long text was sent and echoed.
  ASSERT_GE(m("B").transmissions.size(), 1u);
  EXPECT_THAT(m("B").transmissions[0].text, HasSubstr("g4abc snr="));
  const auto log = file("B", "Heardlog.txt");
  ASSERT_TRUE(log);
  EXPECT_THAT(*log, HasSubstr("g4abc, 07/03/2026"));
  EXPECT_TRUE(file("B", "[note].txt")) << ::testing::PrintToString(files("B"));
  EXPECT_FALSE(events("B", "alert_opened").empty());
  ASSERT_EQ(m("A").transmissions.size(), 4u);
  EXPECT_THAT(m("A").transmissions[3].text, HasSubstr(longText));
  EXPECT_THAT(m("B").ui.paneText[Pane::Monitor], HasSubstr("lazy dog 5"));

  EXPECT_EQ(g_allocations.load(), 0) << "allocations inside the audio callbacks";
  EXPECT_EQ(g_fileOpens.load(), 0) << "files opened inside the audio callbacks";
  EXPECT_EQ(g_fileWrites.load(), 0) << "file writes inside the audio callbacks";
  EXPECT_EQ(g_lockWaits.load(), 0) << "calls that can wait for a lock inside the audio callbacks";
#endif
}

}  // namespace
}  // namespace quorvel::band_test
