#!/bin/sh
# The desktop program in a real window on a virtual X server, driven as a user drives it:
# started with a CMD program on its command line (a typewriter: it shows "TYPE:" and then
# every key typed), keys typed through the X server, the screen copied to the clipboard
# (Alt+C) and read back, a screenshot saved (F6), the monitor opened (Esc) and the window
# grabbed to see its two register rows, the rule and the listing. Leaves the screenshot and
# the window's pictures in the build folder for a look.
# usage: desktop_window_test.sh VANTREL OUTPUT_FOLDER
set -u
vantrel=$1
output=$2
for tool in xvfb-run xdotool xclip; do
  command -v "$tool" >/dev/null 2>&1 || { echo "$tool not installed: the window test cannot run"; exit 77; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
# LD HL,7020h; print the zero-ended text through 0033h; then wait for a key (0049h), show it
# (0033h), and again. As a CMD file: one load block at 7000h and the transfer record.
printf '\001\050\000\160' > typewriter.cmd
printf '\041\040\160\176\267\050\006\315\063\000\043\030\366\315\111\000\315\063\000\030\370' >> typewriter.cmd
printf '\000\000\000\000\000\000\000\000\000\000\000' >> typewriter.cmd
printf 'TYPE:\000' >> typewriter.cmd
printf '\002\002\000\160' >> typewriter.cmd
export HOME="$work" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data"

cat > drive.sh <<'DRIVE'
"$VANTREL" typewriter.cmd > vantrel.log 2>&1 &
pid=$!
window=""
for i in $(seq 1 100); do
  window=$(xdotool search --name "^Vantrel" 2>/dev/null | head -n 1)
  [ -n "$window" ] && break
  sleep 0.1
done
[ -n "$window" ] || { echo "no window appeared"; cat vantrel.log; kill $pid; exit 1; }
xdotool windowfocus --sync "$window" 2>/dev/null || xdotool windowfocus "$window"
xdotool mousemove --window "$window" 200 200
sleep 3   # the machine boots, then the program is loaded and started
xdotool type --window "$window" --delay 120 "hello"
sleep 1
xdotool key --window "$window" alt+c
sleep 0.5
xclip -o -selection clipboard > clipboard.txt 2>/dev/null
xdotool key --window "$window" F6
sleep 0.5
command -v import >/dev/null 2>&1 && import -window root window.png 2>/dev/null
xdotool key --window "$window" Escape
sleep 0.5
xdotool getwindowname "$window" > title.txt
command -v import >/dev/null 2>&1 && import -window "$window" monitor.png 2>/dev/null
kill $pid
wait $pid 2>/dev/null
exit 0
DRIVE
VANTREL="$vantrel" timeout 60 xvfb-run -a -s "-screen 0 1024x768x24" sh drive.sh || { echo "the run failed"; exit 1; }
mkdir -p "$output"
cp -f vantrel0000.gif window.png monitor.png "$output"/ 2>/dev/null
echo "clipboard:"; cat clipboard.txt
grep -qi "TYPE:hello" clipboard.txt || { echo "the typed keys did not reach the screen"; cat vantrel.log; exit 1; }
[ "$(head -c 6 vantrel0000.gif 2>/dev/null)" = GIF87a ] || { echo "no GIF screenshot"; exit 1; }
grep -q "^Vantrel - (Monitor)$" title.txt || { echo "Esc did not open the monitor: the title is $(cat title.txt)"; exit 1; }
# The monitor's page in the grabbed window, white on black: the one-pixel rule across the
# picture under the two register rows (a white row between dark ones, unlike the light menu
# bar), text in each of those rows above it (12 pixels a row), and the listing below it.
if [ -s monitor.png ] && command -v convert >/dev/null 2>&1; then
  convert monitor.png -colorspace gray -threshold 50% -compress none pbm:- | awk '
    function white(y,   row) { row = substr(bits, y * width + 1, width); return gsub(/0/, "0", row) }
    NR == 1 { next }
    NR == 2 { width = $1; next }
    { for (i = 1; i <= NF; ++i) bits = bits $i }
    END {
      height = length(bits) / width
      rule = -1
      for (y = 1; y + 1 < height && rule < 0; ++y)
        if (white(y) >= width * 0.9 && white(y - 1) < width / 2 && white(y + 1) < width / 2) rule = y
      if (rule < 23) { print "no rule under two rows of text in the monitor picture"; exit 1 }
      for (band = 0; band < 3; ++band) {
        count[band] = 0
        top = band < 2 ? rule - 23 + band * 12 : rule + 1
        bottom = band < 2 ? top + 10 : rule + 24 * 12
        for (y = top; y <= bottom && y < height; ++y) count[band] += white(y)
      }
      printf "monitor: rule at y %d; white pixels: register row 0 %d, row 1 %d, listing %d\n", rule, count[0], count[1], count[2]
      if (count[0] < 300 || count[1] < 300 || count[2] < 3000) { print "the monitor picture lacks its rows"; exit 1 }
    }' || exit 1
fi
echo "ok"
