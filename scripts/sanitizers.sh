#!/usr/bin/env bash
# Builds the test programs with a sanitizer in a build folder of its own and
# runs them; any report fails the test that made it, and so the run.
#
#   scripts/sanitizers.sh asan   AddressSanitizer + UndefinedBehaviorSanitizer,
#                                the whole suite (build-asan/)
#   scripts/sanitizers.sh tsan   ThreadSanitizer, the threaded tests: real
#                                audio, the CallMode switching stress, the
#                                request queue and driver, the window
#                                (build-tsan/)
#
# Extra arguments go to ctest. The real-audio tests run when the JACK test
# servers are up (test.sh starts them before calling this script); without
# them they skip.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
ensure_packages

mode=${1:-asan}
shift || true
jobs=$(nproc)

configure() {
  local dir=$1 flags=$2
  if [ ! -f "$dir/build.ninja" ]; then
    # -O1 keeps the signal-processing tests fast enough while the
    # sanitizers still see every access. GCC's maybe-uninitialized analysis
    # gives false alarms inside <regex> and <functional> once the sanitizers
    # instrument them; the normal build keeps the warning.
    cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQUORVEL_BUILD_BENCH=OFF \
      -DCMAKE_CXX_FLAGS="$flags -O1 -g -fno-omit-frame-pointer -Wno-maybe-uninitialized" \
      -DCMAKE_EXE_LINKER_FLAGS="$flags"
  fi
}

case "$mode" in
  asan)
    configure build-asan "-fsanitize=address,undefined -fno-sanitize-recover=all"
    cmake --build build-asan -j "$jobs"
    # The whole stack of every allocation, through libraries built without
    # frame pointers (ALSA's plugins), so that lsan.supp can name them.
    export ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:abort_on_error=0:fast_unwind_on_malloc=0
    export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
    # Qt and fontconfig keep caches for the life of the process.
    export LSAN_OPTIONS="suppressions=$PWD/scripts/lsan.supp:print_suppressions=0"
    cd build-asan
    ctest --output-on-failure -j "$jobs" "$@"
    ;;
  tsan)
    configure build-tsan "-fsanitize=thread"
    cmake --build build-tsan -j "$jobs" --target jvkmodem quorvel test_station test_callmode test_realaudio test_desktop_sound test_gui test_window_sound
    export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/scripts/tsan.supp"
    # Qt's own event loop instead of glib's: glib is not built with the
    # sanitizer, and its thread pool gave reports that came and went.
    export QT_NO_GLIB=1
    cd build-tsan
    # The threaded tests only: the request queue, the transmit queue, the
    # driver, the CallMode switching stress, the real-audio streams and the
    # window.
    ctest --output-on-failure -j "$jobs" -R 'UiQueue|TransmitQueue|Driver|CallModeSwitch' "$@"
    # The thousand CallMode switches check memory on one thread and take
    # more than ten minutes under this sanitizer; the other runs cover them.
    # The ending rows where the program lives on hear a station in real
    # time, which this sanitizer makes several times too slow; their release
    # is checked in the other runs. So does the window on the desktop's
    # servers (more than a core for a real-time transmission and its
    # display); the same streams run here without the window.
    ctest --output-on-failure -j "$jobs" -L 'realaudio|gui' \
      -E 'gui_screenshots_xvfb|OnAndOffAThousandTimes|KeyedEndingTest.*_(BoxLeftOpen|RigLayerAborts|RigStopsAnswering)|WindowOnDesktopSound' "$@"
    ;;
  *)
    echo "usage: scripts/sanitizers.sh asan|tsan [ctest arguments]" >&2
    exit 2
    ;;
esac
