#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test through ctest.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/packages.sh
ensure_packages
configure_and_build build
cd build
# Private JACK servers for the tests labelled realaudio; stopped on exit.
source ../scripts/jack_test_servers.sh
start_jack_test_servers "$PWD"
ctest --output-on-failure -j "$(nproc)" "$@"
