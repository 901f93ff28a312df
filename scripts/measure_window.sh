#!/usr/bin/env bash
# Measures the window on a virtual X server (Xvfb) with a private JACK server
# (dummy driver, 12000 Hz, 64-frame periods) as its sound card:
#  - start-up: from the program's start until the "PTT/CAT settings" dialog
#    (which comes before the window) is mapped, and from its "Cancel"
#    (clicked with xdotool: there is no radio here) until the main window is
#    mapped;
#  - CPU of the idle, receiving window: /usr/bin/time over SECONDS (default
#    60) after the window showed, ended by SIGTERM.
# Usage: scripts/measure_window.sh [SECONDS]   (after a build into build/)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
work=$(mktemp -d)
server="quorvel_measure_$$"
jack_pid=
cleanup() {
  [ -n "$jack_pid" ] && kill "$jack_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
export JACK_NO_AUDIO_RESERVATION=1 JACK_NO_START_SERVER=1 JACK_DEFAULT_SERVER="$server"
jackd -n "$server" -d dummy -r 12000 -p 64 >"$work/jackd.log" 2>&1 &
jack_pid=$!
for _ in $(seq 1 50); do jack_lsp -s "$server" >/dev/null 2>&1 && break; sleep 0.2; done

# The JACK server's device ("system") in PortAudio's list, written into the
# SetupFile.
device=$(build/jvkmodem devices 2>/dev/null | grep -m1 -E '^ *[0-9]+: system' | cut -d: -f1 | tr -d ' ')
if [ -z "$device" ]; then echo "no JACK device in PortAudio's list"; exit 1; fi
mkdir -p "$work/folder"
printf 'JVK version 022\r\n\r\n1\r\n9600\r\nN\r\n8\r\n1\r\n0\r\n30\r\nmeasure\r\n%s\r\n%s\r\n\r\n\r\n\r\n\r\n' \
  "$device" "$device" >"$work/folder/QUORVEv022_setup.txt"

cat >"$work/inner.sh" <<INNER
#!/usr/bin/env bash
start=\$(date +%s%N)
/usr/bin/time -v -o "$work/time.txt" build/quorvel --folder "$work/folder" 2>"$work/quorvel.log" &
timer=\$!
dialog=\$(timeout 60 xdotool search --sync --onlyvisible --name '^PTT/CAT settings\$' | head -1)
if [ -z "\$dialog" ]; then echo "no PTT/CAT settings dialog"; kill -TERM \$(pgrep -P \$timer); exit 1; fi
asked=\$(date +%s%N)
echo "start-up to the PTT/CAT settings dialog: \$(( (asked - start) / 1000000 )) ms"
# "Cancel": 113, 213 pixels into the dialog with the fonts the scripts install.
eval \$(xdotool getwindowgeometry --shell "\$dialog")
xdotool mousemove \$((X + 113)) \$((Y + 213)) click 1
ok=\$(date +%s%N)
for _ in \$(seq 1 6000); do
  xwininfo -root -tree 2>/dev/null | grep -q 'QUORVEL beta v0.22  measure' && break
  sleep 0.005
done
shown=\$(date +%s%N)
echo "its Cancel to a mapped main window: \$(( (shown - ok) / 1000000 )) ms"
sleep $seconds
kill -TERM \$(pgrep -P \$timer)
wait \$timer
INNER
chmod +x "$work/inner.sh"
xvfb-run -a -s "-screen 0 1280x1024x24" "$work/inner.sh"
grep -E "User time|System time|Elapsed|Maximum resident|Exit status" "$work/time.txt"
echo "over $seconds s of receiving after the window showed"
