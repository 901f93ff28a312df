#!/usr/bin/env bash
# Builds the Debian package in build/, checks it with lintian (no errors
# allowed), installs it with apt-get, starts both programs from /usr/bin and
# removes it again, together with any package that its installation pulled
# in: the machine is left as it was. .ci/run calls it after test.sh.
#
#   scripts/package_check.sh [BUILD_DIR]     (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
ensure_packages
build_dir=${1:-build}
configure_and_build "$build_dir"

sudo=()
[ "$(id -u)" -ne 0 ] && sudo=(sudo)
export DEBIAN_FRONTEND=noninteractive

installed_packages() { dpkg-query -W -f='${db:Status-Abbrev} ${Package}\n' | awk '$1 ~ /^.i/ {print $2}' | sort; }

if dpkg-query -W -f='${Status}' quorvel 2>/dev/null | grep -q "install ok installed"; then
  echo "package check: a quorvel package is installed already; remove it first (apt-get remove quorvel)" >&2
  exit 1
fi

rm -f "$build_dir"/quorvel_*.deb
cmake --build "$build_dir" --target package
debs=("$build_dir"/quorvel_*.deb)
[ -f "${debs[0]}" ] || { echo "package check: no package was made" >&2; exit 1; }
deb=$(realpath "${debs[0]}")
echo "== $deb"
dpkg-deb --info "$deb" | sed -n '/Package:/,$p'
dpkg-deb --contents "$deb" | awk '{print $6}'

# What a newcomer expects in it.
for f in ./usr/bin/quorvel ./usr/bin/jvkmodem ./usr/libexec/quorvel/quorvel-rig \
  ./usr/share/man/man1/quorvel.1.gz ./usr/share/man/man1/jvkmodem.1.gz \
  ./usr/share/applications/quorvel.desktop ./usr/share/icons/hicolor/scalable/apps/quorvel.svg \
  ./usr/share/quorvel/JVKhelp.htm ./usr/share/doc/quorvel/copyright; do
  dpkg-deb --contents "$deb" | awk '{print $6}' | grep -qx "$f" || { echo "package check: $f is missing" >&2; exit 1; }
done

echo "== lintian"
# Errors fail the check; warnings and notes are shown.
lintian --tag-display-limit 0 "$deb" | tee "$build_dir/lintian.txt" || true
if grep -q '^E:' "$build_dir/lintian.txt"; then
  echo "package check: lintian reports errors" >&2
  exit 1
fi

before=$(mktemp)
installed_packages >"$before"
cleanup() {
  if dpkg-query -W -f='${Status}' quorvel 2>/dev/null | grep -q "install ok installed"; then
    "${sudo[@]}" apt-get remove -y -qq quorvel
  fi
  # Whatever the installation brought in besides, and only that.
  local added
  added=$(comm -13 "$before" <(installed_packages) | tr '\n' ' ')
  if [ -n "$added" ]; then
    echo "== removing what the package pulled in: $added"
    # shellcheck disable=SC2086
    "${sudo[@]}" apt-get purge -y -qq $added
  fi
  local changed
  changed=$(comm -3 "$before" <(installed_packages) | tr -d ' \t' | tr '\n' ' ')
  rm -f "$before"
  if [ -n "$changed" ]; then
    echo "package check: the installed packages differ from before: $changed" >&2
    return 1
  fi
}
trap cleanup EXIT

echo "== apt-get install -y $deb"
"${sudo[@]}" apt-get install -y -qq "$deb"
echo "== /usr/bin/quorvel --version"
QT_QPA_PLATFORM=offscreen /usr/bin/quorvel --version
echo "== /usr/bin/jvkmodem --help"
/usr/bin/jvkmodem --help
# The installed tool transmits through the installed rig helper: a private
# PulseAudio server is the sound card (its "desktop" null sink), Hamlib's
# dummy radio behind rigctld on loopback is the radio. Its PTT must be seen
# on during the transmission and off after it.
echo "== /usr/bin/jvkmodem transmit --rig rigctld:... (through /usr/libexec/quorvel/quorvel-rig)"
source scripts/pulse_test_servers.sh
check_dir=$(mktemp -d /tmp/quorvel_package_check.XXXXXX)
start_pulseaudio_test_server "$check_dir" >/dev/null ||
  { echo "package check: the private PulseAudio server did not start" >&2; exit 1; }
rig_port=$((20000 + RANDOM % 20000))
rigctld -m 1 -P RIG -T 127.0.0.1 -t "$rig_port" >"$check_dir/rigctld.log" 2>&1 &
rigctld_pid=$!
stop_check_servers() {
  kill "$rigctld_pid" 2>/dev/null || true
  wait "$rigctld_pid" 2>/dev/null || true
  stop_pulse_test_servers
  rm -rf "$check_dir"
}
trap 'stop_check_servers; cleanup' EXIT
ptt() { timeout 5 rigctl -m 2 -r "127.0.0.1:$rig_port" t 2>/dev/null || true; }
for _ in $(seq 1 50); do [ "$(ptt)" = 0 ] && break; sleep 0.2; done
PULSE_SERVER=$QUORVEL_PULSE_SERVER /usr/bin/jvkmodem transmit --device desktop --rig "rigctld:127.0.0.1:$rig_port" \
  "package check" >/dev/null 2>"$check_dir/transmit.err" &
transmit_pid=$!
keyed=0
while kill -0 "$transmit_pid" 2>/dev/null; do
  [ "$(ptt)" = 1 ] && keyed=1
  sleep 0.2
done
transmit_status=0
wait "$transmit_pid" || transmit_status=$?
released=$(ptt)
cat "$check_dir/transmit.err"
trap cleanup EXIT
stop_check_servers
if [ "$transmit_status" != 0 ] || [ "$keyed" != 1 ] || [ "$released" != 0 ]; then
  echo "package check: transmit ended with $transmit_status; the radio was keyed: $keyed; PTT after it: $released" >&2
  exit 1
fi
echo "the radio was keyed through the installed helper and released"
ls -l /usr/share/man/man1/quorvel.1.gz /usr/share/man/man1/jvkmodem.1.gz

echo "== apt-get remove -y quorvel"
trap - EXIT
cleanup
echo "package check passed: $(basename "$deb")"
