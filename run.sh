#!/usr/bin/env bash
# Installs what is missing, builds, and starts the program (arguments go to
# it, e.g. --folder DIR). Without a display, a short two-station demo on the
# simulated band shows what both stations' ReceivePanes print.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/packages.sh
ensure_packages
configure_and_build build
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display (DISPLAY and WAYLAND_DISPLAY are empty): running a two-station demo on the simulated band instead of the window."
  exec build/jvkmodem sim --panes scripts/demo_band.json
fi
exec build/quorvel "$@"
