#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test through ctest.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/packages.sh
ensure_packages
configure_and_build build
cd build
ctest --output-on-failure -j "$(nproc)" "$@"
