#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test through ctest: the
# suite in build/, then again built with AddressSanitizer and
# UndefinedBehaviorSanitizer (build-asan/), then the threaded tests built with
# ThreadSanitizer (build-tsan/). QUORVEL_SANITIZERS=0 skips the two
# sanitizer builds. Arguments go to every ctest run.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/packages.sh
ensure_packages
configure_and_build build
# Private JACK servers, a PulseAudio daemon and PipeWire for the tests
# labelled realaudio; only the processes started here are stopped on exit.
source scripts/jack_test_servers.sh
source scripts/pulse_test_servers.sh
start_jack_test_servers "$PWD/build"
start_pulse_test_servers "$PWD/build"
(cd build && ctest --output-on-failure -j "$(nproc)" "$@")
if [ "${QUORVEL_SANITIZERS:-1}" != 0 ]; then
  scripts/sanitizers.sh asan "$@"
  scripts/sanitizers.sh tsan "$@"
fi
