#!/usr/bin/env bash
# Private desktop sound servers for the tests labelled realaudio: a
# PulseAudio daemon, and PipeWire with WirePlumber and pipewire-pulse, each
# in a runtime folder of its own (PipeWire's with a private session bus; no
# sound hardware, nothing of the user's own servers touched). Sourced by
# test.sh.
#
# start_pulse_test_servers LOGDIR starts them and exports, for each server
# that answers, its address as libpulse takes it in PULSE_SERVER:
#   QUORVEL_PULSE_SERVER      the PulseAudio daemon
#   QUORVEL_PIPEWIRE_SERVER   pipewire-pulse, in front of PipeWire
# The tests make their own null sinks (the radio) on them. Debian 12
# installs pulseaudio and pipewire-pulse side by side, so both run on one
# machine; each is left out (its variable unset, its tests skip) when its
# programs are missing or it does not answer. Only the processes started
# here are stopped, by their process ids, when the shell exits.

QUORVEL_PULSE_PIDS=()

stop_pulse_test_servers() {
  local pid
  # Last started, first stopped: pipewire-pulse and WirePlumber before PipeWire.
  for ((i = ${#QUORVEL_PULSE_PIDS[@]} - 1; i >= 0; i--)); do
    pid=${QUORVEL_PULSE_PIDS[$i]}
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  QUORVEL_PULSE_PIDS=()
}

# wait_for_pulse ADDRESS: 0 once a client gets an answer there (10 s at most).
wait_for_pulse() {
  local address=$1 i
  for i in $(seq 1 50); do
    if PULSE_SERVER=$address timeout 5 pactl info >/dev/null 2>&1; then return 0; fi
    sleep 0.2
  done
  return 1
}

# A runtime folder (and config and state folders) of the server's own.
private_dirs() {
  local base=$1
  rm -rf "$base"
  mkdir -p "$base/run" "$base/config" "$base/state" "$base/home"
  chmod 700 "$base/run"
}

start_pulseaudio_test_server() {
  local logdir=$1 base=$1/pulse-test
  command -v pulseaudio >/dev/null || { echo "pulseaudio not installed; its realaudio tests will skip"; return 1; }
  private_dirs "$base"
  # -n: no default script, only the modules named here: the clients' socket
  # (anonymous: the tests' clients have no cookie), nothing else; the tests
  # load their null sinks. As root it warns and carries on.
  env -u DBUS_SESSION_BUS_ADDRESS XDG_RUNTIME_DIR="$base/run" XDG_CONFIG_HOME="$base/config" \
    XDG_STATE_HOME="$base/state" HOME="$base/home" \
    pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no --system=no \
    --disallow-module-loading=no --log-target=stderr --log-level=notice \
    -L "module-native-protocol-unix auth-anonymous=1" \
    -L "module-null-sink sink_name=desktop sink_properties=device.description=Desktop" \
    >"$logdir/pulseaudio.log" 2>&1 &
  QUORVEL_PULSE_PIDS+=($!)
  if wait_for_pulse "unix:$base/run/pulse/native"; then
    export QUORVEL_PULSE_SERVER="unix:$base/run/pulse/native"
    return 0
  fi
  echo "PulseAudio test server did not start (see $logdir/pulseaudio.log); its realaudio tests will skip"
  return 1
}

start_pipewire_test_server() {
  local logdir=$1 base=$1/pipewire-test
  local p
  for p in pipewire wireplumber pipewire-pulse; do
    command -v "$p" >/dev/null || { echo "$p not installed; the PipeWire realaudio tests will skip"; return 1; }
  done
  command -v dbus-daemon >/dev/null || { echo "dbus-daemon not installed; the PipeWire realaudio tests will skip"; return 1; }
  private_dirs "$base"
  # WirePlumber (the session manager, which links streams to sinks) ends at
  # once without a session bus: a private one.
  dbus-daemon --session --nofork --address="unix:path=$base/run/bus" >"$logdir/dbus.log" 2>&1 &
  QUORVEL_PULSE_PIDS+=($!)
  local envs=(env -u PIPEWIRE_REMOTE DBUS_SESSION_BUS_ADDRESS="unix:path=$base/run/bus" XDG_RUNTIME_DIR="$base/run"
    XDG_CONFIG_HOME="$base/config" XDG_STATE_HOME="$base/state" HOME="$base/home")
  local i
  for i in $(seq 1 50); do
    [ -S "$base/run/bus" ] && break
    sleep 0.1
  done
  "${envs[@]}" pipewire >"$logdir/pipewire.log" 2>&1 &
  QUORVEL_PULSE_PIDS+=($!)
  for i in $(seq 1 50); do
    [ -S "$base/run/pipewire-0" ] && break
    sleep 0.2
  done
  "${envs[@]}" wireplumber >"$logdir/wireplumber.log" 2>&1 &
  QUORVEL_PULSE_PIDS+=($!)
  "${envs[@]}" pipewire-pulse >"$logdir/pipewire-pulse.log" 2>&1 &
  QUORVEL_PULSE_PIDS+=($!)
  # Up once WirePlumber has chosen the default sink (streams then link).
  local up=1
  wait_for_pulse "unix:$base/run/pulse/native" && up=0
  if [ $up = 0 ]; then
    PULSE_SERVER="unix:$base/run/pulse/native" pactl load-module module-null-sink sink_name=desktop \
      sink_properties=device.description=Desktop >/dev/null 2>&1 || true
    for i in $(seq 1 50); do
      PULSE_SERVER="unix:$base/run/pulse/native" pactl info 2>/dev/null | grep -q '^Default Sink: desktop$' && break
      sleep 0.2
    done
    if kill -0 "${QUORVEL_PULSE_PIDS[-2]}" 2>/dev/null; then
      export QUORVEL_PIPEWIRE_SERVER="unix:$base/run/pulse/native"
      return 0
    fi
  fi
  echo "PipeWire test server did not start (see $logdir/pipewire*.log); its realaudio tests will skip"
  return 1
}

start_pulse_test_servers() {
  local logdir=$1
  if ! command -v pactl >/dev/null; then
    echo "pactl not installed; the PulseAudio and PipeWire realaudio tests will skip"
    return 0
  fi
  trap 'stop_pulse_test_servers; stop_jack_test_servers 2>/dev/null || true' EXIT
  start_pulseaudio_test_server "$logdir" || true
  start_pipewire_test_server "$logdir" || true
}
