#!/usr/bin/env bash
# The live path under load: one `jvkmodem transmit` sends a long text to one
# `jvkmodem receive` through a private JACK server (dummy driver, 12000 Hz,
# 64-frame periods), while every core is kept busy or not, and the received
# text is compared with what was sent.
#
#   scripts/live_load.sh [--minutes M] [--load none|cpu|build|all] [--speed S]
#
#   --load cpu    stress-ng --cpu N (N = every core)
#   --load build  a parallel build of the project from scratch, over and over
#   --load all    both
#
# Prints the length of the text, whether it arrived exactly, the overflows and
# underflows each process counted, the frames of missed cycles each process
# bridged, the xruns the server logged and the cycles each process did not
# finish in time. Exits 0
# when the text arrived exactly, 1 otherwise. Uses build/jvkmodem (./test.sh or
# ./run.sh builds it).
set -euo pipefail
cd "$(dirname "$0")/.."
minutes=10
load=none
speed=6
while [ $# -gt 0 ]; do
  case "$1" in
    --minutes) minutes=$2; shift 2 ;;
    --load) load=$2; shift 2 ;;
    --speed) speed=$2; shift 2 ;;
    *) echo "usage: scripts/live_load.sh [--minutes M] [--load none|cpu|build|all] [--speed S]" >&2; exit 2 ;;
  esac
done
jvk=$PWD/build/jvkmodem
[ -x "$jvk" ] || { echo "build/jvkmodem is missing: run ./test.sh or ./run.sh first" >&2; exit 2; }
for tool in jackd jack_lsp jack_connect; do
  command -v "$tool" >/dev/null || { echo "$tool is missing (package jackd2)" >&2; exit 2; }
done

work=$(mktemp -d /tmp/quorvel_load.XXXXXX)
pids=()
cleanup() {
  local p
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

# A text of about M minutes at this speed: lower-case words and figures,
# which the receiver prints as they were typed.
words=(cq de quorvel test the quick brown fox jumps over lazy dog qth rig ant wx
       tnx fer call 73 es gl 599 0123456789 pse k hr name op info band)
chars_per_second=$(awk -v s="$speed" 'BEGIN { printf "%.2f", 5.2 * s / 6.0 }')
want=$(awk -v m="$minutes" -v c="$chars_per_second" 'BEGIN { printf "%d", m * 60 * c }')
text=""
i=0
while [ ${#text} -lt "$want" ]; do
  text+="${words[$((i * 7 % ${#words[@]}))]} "
  i=$((i + 1))
done
text=${text% }

server="quorvel_load_$$"
JACK_NO_AUDIO_RESERVATION=1 jackd -n "$server" -d dummy -r 12000 -p 64 >"$work/jackd.log" 2>&1 &
pids+=($!)
export JACK_NO_START_SERVER=1 JACK_DEFAULT_SERVER="$server"
for _ in $(seq 1 50); do
  jack_lsp -s "$server" >/dev/null 2>&1 && break
  sleep 0.2
done
# The server's ports appear as the device "system"; with no other sound
# device around it is the only one.
device=$("$jvk" devices 2>/dev/null | awk -F: '$2 ~ /^ system/ { print $1; exit }')
[ -n "$device" ] || { echo "PortAudio finds no JACK device" >&2; exit 2; }

case "$load" in
  cpu|all)
    stress-ng --cpu "$(nproc)" --timeout 0 >/dev/null 2>&1 &
    pids+=($!)
    ;;
esac
case "$load" in
  build|all)
    (
      while true; do
        rm -rf "$work/build"
        cmake -S . -B "$work/build" -G Ninja -DQUORVEL_BUILD_BENCH=OFF >/dev/null 2>&1
        cmake --build "$work/build" -j "$(nproc)" >/dev/null 2>&1 || true
      done
    ) &
    pids+=($!)
    ;;
esac

rx=qrx$$
tx=qtx$$
"$jvk" receive --device "$device" --client-name "$rx" --stats >"$work/rx.txt" 2>"$work/rx.err" &
rxpid=$!
pids+=($rxpid)
for _ in $(seq 1 150); do
  jack_lsp -s "$server" 2>/dev/null | grep -q "^$rx:in_0" && break
  sleep 0.2
done
fifo=$work/go
mkfifo "$fifo"
"$jvk" transmit --device "$device" --client-name "$tx" --speed "$speed" --stats --wait "$text" <"$fifo" \
  >"$work/tx.txt" 2>"$work/tx.err" &
txpid=$!
exec 3>"$fifo"
for _ in $(seq 1 150); do
  grep -q ready "$work/tx.err" 2>/dev/null && break
  sleep 0.2
done
jack_lsp -s "$server" | grep "^$tx:out_" | while read -r port; do
  jack_connect -s "$server" "$port" "$rx:in_0"
done
start=$(date +%s)
echo >&3
exec 3>&-
wait "$txpid" || true
sleep 3
kill -TERM "$rxpid"
wait "$rxpid" || true
elapsed=$(( $(date +%s) - start ))

received=$(tr -d '\r' <"$work/rx.txt" | tr '\n' ' ')
exact=no
case "$received" in *"$text"*) exact=yes ;; esac
xruns=$(grep -c "XRun" "$work/jackd.log" || true)
echo "load: $load; speed: $speed baud; text: ${#text} characters; transmission: ${elapsed} s"
echo "arrived exactly: $exact"
echo "transmitter: $(grep overflows "$work/tx.err" || echo 'no statistics')"
echo "receiver: $(grep overflows "$work/rx.err" || echo 'no statistics')"
echo "transmitter, $(grep -o 'missed cycles bridged.*' "$work/tx.err" || echo 'no bridging figures')"
echo "receiver, $(grep -o 'missed cycles bridged.*' "$work/rx.err" || echo 'no bridging figures')"
echo "server xruns logged: $xruns"
# Of those, the cycles a client had not finished: its output of that cycle
# is lost, or its input is, and the tone after the gap is out of phase.
echo "cycles not finished in time: transmitter $(grep -c "client = $tx was not finished" "$work/jackd.log" || true), receiver $(grep -c "client = $rx was not finished" "$work/jackd.log" || true)"
if [ "$exact" != yes ]; then
  kept=$(mktemp -d /tmp/quorvel_load_failed.XXXXXX)
  printf '%s' "$text" >"$kept/sent.txt"
  cp "$work/rx.txt" "$work/rx.err" "$work/tx.err" "$work/jackd.log" "$kept/"
  echo "kept in $kept: sent.txt, rx.txt (what was printed), both processes' messages, the server's log"
  # Word by word, with the position of each difference in the sent text.
  python3 - "$text" "$received" <<'EOF' 2>/dev/null || true
import difflib, sys
sent, got = sys.argv[1].split(" "), sys.argv[2].split(" ")
m = difflib.SequenceMatcher(None, sent, got, autojunk=False)
for op, a1, a2, b1, b2 in m.get_opcodes():
    if op != "equal":
        at = len(" ".join(sent[:a1]))
        print(f"{op} at character {at}: sent {' '.join(sent[a1:a2])!r} got {' '.join(got[b1:b2])!r}")
EOF
  exit 1
fi
