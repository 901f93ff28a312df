#!/usr/bin/env bash
# The quick full check: installs what is missing, builds once (build/) and
# runs every test through ctest, with private JACK, PulseAudio and PipeWire
# servers for the real-audio tests.
#
#   ./test.sh [--sanitizers] [ctest arguments]
#
# --sanitizers (or QUORVEL_SANITIZERS=1) then builds and runs the whole suite
# again with AddressSanitizer and UndefinedBehaviorSanitizer (build-asan/),
# and the threaded tests with ThreadSanitizer (build-tsan/); .ci/run does.
# The other arguments go to every ctest run.
set -euo pipefail
cd "$(dirname "$0")"
sanitizers=${QUORVEL_SANITIZERS:-0}
ctest_args=()
for arg in "$@"; do
  if [ "$arg" = --sanitizers ]; then sanitizers=1; else ctest_args+=("$arg"); fi
done
source scripts/packages.sh
ensure_packages
configure_and_build build
# Private JACK servers, a PulseAudio daemon and PipeWire for the tests
# labelled realaudio; only the processes started here are stopped on exit.
source scripts/jack_test_servers.sh
source scripts/pulse_test_servers.sh
start_jack_test_servers "$PWD/build"
start_pulse_test_servers "$PWD/build"
(cd build && ctest --output-on-failure -j "$(nproc)" "${ctest_args[@]}")
if [ "$sanitizers" != 0 ]; then
  scripts/sanitizers.sh asan "${ctest_args[@]}"
  scripts/sanitizers.sh tsan "${ctest_args[@]}"
fi
