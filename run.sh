#!/usr/bin/env bash
# Installs what is missing, builds, and starts the program.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/packages.sh
ensure_packages
configure_and_build build
if [ -x build/quorvel ]; then
  exec build/quorvel "$@"
fi
# The window is not built yet: the command-line tool is the program.
exec build/jvkmodem --help
