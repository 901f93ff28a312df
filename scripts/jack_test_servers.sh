#!/usr/bin/env bash
# Private JACK servers (dummy driver, no sound hardware, no D-Bus) for the
# tests labelled realaudio. Sourced by test.sh.
#
# start_jack_test_servers LOGDIR starts one server at 12000 Hz with 64-frame
# periods (the modem's own rate) and one at 48000 Hz (the rate-conversion
# path), under names of their own so that a user's server is never touched,
# and exports QUORVEL_JACK_SERVER and QUORVEL_JACK_SERVER_48K for the tests
# (JACK_DEFAULT_SERVER points at the first). Only the servers started here
# are stopped, by their process ids, when the shell exits. Without jackd, or
# when a server does not come up, the variables stay unset and the realaudio
# tests skip.

QUORVEL_JACK_PIDS=()

stop_jack_test_servers() {
  local pid
  for pid in "${QUORVEL_JACK_PIDS[@]}"; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  QUORVEL_JACK_PIDS=()
}

# start_one NAME RATE PERIOD LOGFILE: prints nothing; 0 when the server answers.
start_one_jack_test_server() {
  local name=$1 rate=$2 period=$3 log=$4 i
  JACK_NO_AUDIO_RESERVATION=1 jackd -n "$name" -d dummy -r "$rate" -p "$period" >"$log" 2>&1 &
  QUORVEL_JACK_PIDS+=($!)
  for i in $(seq 1 50); do
    if JACK_NO_START_SERVER=1 jack_lsp -s "$name" >/dev/null 2>&1; then return 0; fi
    sleep 0.2
  done
  echo "JACK test server $name did not start (see $log); realaudio tests will skip"
  return 1
}

start_jack_test_servers() {
  local logdir=$1
  if ! command -v jackd >/dev/null || ! command -v jack_lsp >/dev/null; then
    echo "jackd not installed; realaudio tests will skip"
    return 0
  fi
  trap stop_jack_test_servers EXIT
  export JACK_NO_AUDIO_RESERVATION=1 JACK_NO_START_SERVER=1
  local base="quorvel_test_$$"
  if start_one_jack_test_server "$base" 12000 64 "$logdir/jackd-12000.log"; then
    export QUORVEL_JACK_SERVER="$base" JACK_DEFAULT_SERVER="$base"
  fi
  if start_one_jack_test_server "${base}_48k" 48000 256 "$logdir/jackd-48000.log"; then
    export QUORVEL_JACK_SERVER_48K="${base}_48k"
  fi
}
