#!/usr/bin/env bash
# Runs the window's screenshot tests on a virtual X server (Xvfb) and leaves
# the pictures in the given folder. Exit 77 (skipped) without xvfb-run.
set -euo pipefail
test_gui=$1
out=$2
if ! command -v xvfb-run >/dev/null 2>&1; then
  echo "xvfb-run not found: screenshots skipped"
  exit 77
fi
mkdir -p "$out"
export QUORVEL_GUI_PLATFORM=xcb
export QUORVEL_SCREENSHOTS=1
export SCREENSHOT_OUT="$out"
exec xvfb-run -a -s "-screen 0 1280x1024x24" "$test_gui" --gtest_filter='Screenshots.*'
