#!/bin/sh
# The desktop program on a virtual X server, on the built-in ROM with default settings:
#  1. at real speed for IDLE_SECONDS (default 60): CPU time of the process ÷ wall time;
#  2. with the speed limit off (-w): the emulated speed its title shows, sampled every two
#     seconds for 20 seconds, against `vantrel-headless --seconds 200 --speed` run just before.
# usage: bench/desktop.sh [BUILD_FOLDER]   (needs xvfb-run and xdotool; `make deps` installs them)
set -eu
build=${1:-build}
idle_seconds=${IDLE_SECONDS:-60}
vantrel=$(cd "$build" && pwd)/vantrel
headless=$(cd "$build" && pwd)/vantrel-headless
for tool in xvfb-run xdotool; do
  command -v "$tool" >/dev/null 2>&1 || { echo "$tool is not installed (make deps)"; exit 2; }
done
[ -x "$vantrel" ] || { echo "$vantrel not built"; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME="$work" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data"

echo "headless: $("$headless" --seconds 200 --speed)"

cat > "$work/drive.sh" <<'DRIVE'
set -eu
ticks=$(getconf CLK_TCK)
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
wait_window() {
  for i in $(seq 1 100); do
    window=$(xdotool search --name "^Vantrel" 2>/dev/null | head -n 1 || true)
    [ -n "$window" ] && return 0
    sleep 0.1
  done
  echo "no window appeared"; exit 1
}

"$VANTREL" > /dev/null 2>&1 &
pid=$!
wait_window
xdotool windowfocus "$window" 2>/dev/null || true
sleep 2  # past start-up
start_ticks=$(cpu_ticks $pid); start_ns=$(date +%s%N)
sleep "$IDLE_SECONDS"
end_ticks=$(cpu_ticks $pid); end_ns=$(date +%s%N)
kill $pid; wait $pid 2>/dev/null || true
awk -v t=$((end_ticks - start_ticks)) -v hz="$ticks" -v ns=$((end_ns - start_ns)) \
  'BEGIN { printf "real speed: %.2f s CPU in %.1f s wall = %.2f %% of one core\n", t / hz, ns / 1e9, 100 * t / hz / (ns / 1e9) }'

"$VANTREL" -w > /dev/null 2>&1 &
pid=$!
wait_window
xdotool windowfocus "$window" 2>/dev/null || true
sleep 4  # past start-up and the first speed line
for i in $(seq 1 10); do
  xdotool getwindowname "$window"
  sleep 2
done | tee titles.txt | tail -n 1 | sed 's/^/unthrottled, last title: /'
kill $pid; wait $pid 2>/dev/null || true
# The title gives the speed in per cent of real time.
sed -n 's/.* at \([0-9]*\)% .*/\1/p' titles.txt | sort -n |
  awk '{ v[NR] = $1 } END { printf "unthrottled: median %.1fx real time over %d titles\n", v[int((NR + 1) / 2)] / 100, NR }'
DRIVE
cd "$work"
VANTREL="$vantrel" IDLE_SECONDS="$idle_seconds" xvfb-run -a -s "-screen 0 1024x768x24" sh drive.sh
