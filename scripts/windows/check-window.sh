#!/usr/bin/env bash
# The window from the Windows zip, under wine64 on a virtual display, driven as a user drives it:
#
#   scripts/windows/check-window.sh DARVELON_EXE OUT
#
# OUT is build-windows/: it holds the Wine prefix, the Linux darvelon-cli and workbench_shots
# (the references), the modem-line shim and a scratch folder. Prints PASS/FAIL lines, also to
# OUT/window-checks.log, and exits non-zero when any failed. Called by scripts/test-windows.sh.
set -uo pipefail
exe=$(realpath "$1") out=$(realpath "$2")
root=$(cd "$(dirname "$0")/../.." && pwd)
scratch=$out/scratch/window
log=$out/window-checks.log
cli_linux=$out/linux/tools/darvelon-cli
shots=$out/linux/bench/workbench_shots
pixels=$root/scripts/windows/plot_pixels.py
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver
export WINEPREFIX=$out/wineprefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" LC_ALL=C.UTF-8
kDevicePort=5 kUnmappedPort=7
kCaption='Дарвелон v1.0'
# The window's controls, in its client area.
kUpArrow=(97 12) kDownArrow=(97 25) kOpenPort=(232 24)
kChart=(0 40 761 465)

rm -rf "$scratch" && mkdir -p "$scratch"
: >"$log"
failures=0
pass() { echo "PASS: $*" | tee -a "$log"; }
fail() { echo "FAIL: $*" | tee -a "$log"; failures=$((failures + 1)); }
check() {  # check DESCRIPTION COMMAND...
  local what=$1; shift
  if "$@"; then pass "$what"; else fail "$what"; fi
}

# A display of our own, and a Wine server that opens its windows there.
exec 3>"$scratch/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp >"$scratch/xvfb.log" 2>&1 &
xvfb=$!
exec 3>&-
for _ in $(seq 100); do [ -s "$scratch/display" ] && break; sleep 0.1; done
export DISPLAY=:$(cat "$scratch/display")
"$wineserver" -k 2>/dev/null || true
"$wineserver" -w 2>/dev/null || true
simulator=
cleanup() {
  [ -n "$simulator" ] && kill "$simulator" 2>/dev/null
  "$wineserver" -k 2>/dev/null || true
  kill "$xvfb" 2>/dev/null || true
  wait 2>/dev/null || true
}
trap cleanup EXIT

map_port() { ln -sfn "$2" "$WINEPREFIX/dosdevices/com$1"; }
rm -f "$WINEPREFIX/dosdevices/com$kUnmappedPort"

# start_window [LOG]: the window, with the modem-line shim for the pty behind COM5.
window_pid= window=
start_window() {
  # Started in the scratch folder, where its save dialog opens first.
  (cd "$scratch" && LD_PRELOAD="$out/pty_modem_lines.so" exec "$wine" "$exe" "$@" >>"$scratch/window.out" 2>&1) &
  window_pid=$!
  window=$(timeout 60 xdotool search --sync --name "^$kCaption\$" 2>/dev/null | head -n 1)
  [ -n "$window" ]
}
# Ends the window with Alt+F4, as a user would; true once its process is gone.
close_window() {
  xdotool key --clearmodifiers alt+F4 2>/dev/null
  for _ in $(seq 300); do kill -0 "$window_pid" 2>/dev/null || return 0; sleep 0.1; done
  kill "$window_pid" 2>/dev/null
  return 1
}
# Wine's word for a crash, in what the window's process printed.
crashes() { grep -c 'Unhandled\|exception' "$scratch/window.out" || true; }
click() { xdotool mousemove --window "$window" "$1" "$2" click 1 2>/dev/null; sleep 0.2; }
# named WINDOW_NAME: the id of a shown window of that name, waiting up to 30 s.
named() { timeout 30 xdotool search --sync --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1; }
# Types a file name into the save dialog, which opens in the scratch folder with its name box
# focused. A bare name: a path would raise the box's completer, which takes the Return.
save_as() {
  if [ -z "$(named 'Сохранить как')" ]; then
    import -window root "$scratch/no-dialog-for-$1.png" 2>/dev/null  # what was there instead
    return 1
  fi
  sleep 1  # the first dialog of a run takes a moment to list its folder
  xdotool type --delay 20 "$1" 2>/dev/null
  # The first dialog of a run may still be busy when the typing ends: Return until it goes.
  for _ in 1 2 3 4 5; do
    sleep 0.5
    xdotool key Return 2>/dev/null
    sleep 0.5
    [ -z "$(xdotool search --onlyvisible --name '^Сохранить как$' 2>/dev/null)" ] && return 0
  done
  return 1
}
# The pixels of the chart in the window, once two looks half a second apart agree.
chart_picture() {
  local previous=
  for _ in $(seq 40); do
    import -window "$window" -crop "${kChart[2]}x${kChart[3]}+${kChart[0]}+${kChart[1]}" +repage "$1" 2>/dev/null
    local now
    now=$(md5sum <"$1")
    [ "$now" = "$previous" ] && return 0
    previous=$now
    sleep 0.5
  done
  return 1
}
wait_for_size() {  # FILE BYTES: within a minute
  for _ in $(seq 600); do
    [ "$(stat -c %s "$1" 2>/dev/null || echo 0)" -ge "$2" ] && return 0
    sleep 0.1
  done
  return 1
}
# start_device SEED: the Linux simulator at the line's pace behind COM5.
start_device() {
  rm -f "$scratch/device.err"
  XDG_DATA_HOME=$scratch/xdg "$cli_linux" simulate --port 3 --profile race --seed "$1" 2>"$scratch/device.err" &
  simulator=$!
  for _ in $(seq 100); do grep -q 'Simulated device on COM3 (' "$scratch/device.err" 2>/dev/null && break; sleep 0.05; done
  map_port "$kDevicePort" "$(sed -n 's/.*Simulated device on COM3 (\([^)]*\)).*/\1/p' "$scratch/device.err")"
}
stop_device() { kill "$simulator" 2>/dev/null; wait "$simulator" 2>/dev/null; simulator=; }
# is_stream_stretch LOG SEED: LOG holds the simulator's stream byte for byte from one of its
# first frames on. The simulator starts once the window's purge has settled, but Wine may take
# longer than that to finish opening the port, and its purge then discards the first frame or
# two, as a purge should: the bytes received are the stream's, unbroken, from there on.
is_stream_stretch() {
  "$cli_linux" simulate --output "$scratch/expected.dcc" --seconds 600 --profile race --seed "$2" 2>/dev/null
  local size frame
  size=$(stat -c %s "$1")
  for frame in $(seq 0 10); do
    cmp -s -n "$size" "$1" "$scratch/expected.dcc" 0 $((frame * 9)) && return 0
  done
  return 1
}

echo "== darvelon.exe from the zip under wine64"
sample=$root/samples/engine-demo.dcc
if ! start_window "Z:$sample"; then
  fail "the window opens with the caption \"$kCaption\" ($(tail -n 1 "$scratch/window.out"))"
  exit 1
fi
pass "the window opens with the caption \"$kCaption\""

# The sample log named on the command line: the same line pixels as the Linux window draws in a
# plot of the same place. The plot's place differs with the labels' font, so the Linux
# reference pins its plot where this window laid its own out.
if chart_picture "$scratch/windows-chart.png"; then
  import -window "$window" "$scratch/window.png" 2>/dev/null  # the whole window, for a look
  read -r left top right bottom < <(python3 "$pixels" edges "$scratch/windows-chart.png")
  QT_QPA_PLATFORM=offscreen "$shots" plot "$sample" "$left" "$top" "$right" "$bottom" "$scratch/linux-chart.png" \
    >/dev/null 2>&1
  verdict=$(python3 "$pixels" same "$scratch/windows-chart.png" "$scratch/linux-chart.png" \
    "$left" "$top" "$right" "$bottom" 2>&1) && same=1 || same=0
  check "the sample log is drawn with the Linux window's line pixels (plot $left,$top to $right,$bottom: $verdict)" \
    test "$same" -eq 1
else
  fail "the sample log: the chart never stood still"
fi

# An unmapped COM7: the log is created first, then the port fails with the general error box.
for _ in 1 2 3 4 5 6; do click "${kUpArrow[@]}"; done
click "${kOpenPort[@]}"
save_as port7.dcc
box=$(named darvelon)
# A message box copies its caption and text on Ctrl+C; Wine hands the clipboard to X.
for _ in 1 2 3 4 5; do
  sleep 0.5
  xdotool mousemove --window "$box" 20 20 key ctrl+c 2>/dev/null
  sleep 0.5
  timeout 5 xclip -o -selection clipboard -t UTF8_STRING 2>/dev/null | tr -d '\r' >"$scratch/box.txt"
  [ -s "$scratch/box.txt" ] && break
done
xdotool key Return 2>/dev/null
# The text comes back through the clipboard where Wine hands it to X, which it does not do on
# every display; the box's caption and the empty log are checked always.
if [ -s "$scratch/box.txt" ]; then
  text="says \"$(sed -n 4p "$scratch/box.txt")\""
else
  text="text not readable on this display"
fi
check "COM$kUnmappedPort: the error box \"darvelon\" ($text); the log is there, empty" \
  eval '[ -n "$box" ] && [ -f "$scratch/port7.dcc" ] && [ ! -s "$scratch/port7.dcc" ] &&
        { [ ! -s "$scratch/box.txt" ] || { grep -qx "darvelon" "$scratch/box.txt" &&
          grep -qx "Error opening port COM$kUnmappedPort\." "$scratch/box.txt"; }; }'

check "the window closes with Alt+F4" close_window

# A recording started and stopped by clicks, from the simulator on a raw pty mapped as COM5.
start_device 13
start_window || fail "the window starts again"
for _ in 1 2 3 4; do click "${kUpArrow[@]}"; done
click "${kOpenPort[@]}"
save_as clicked.dcc
wait_for_size "$scratch/clicked.dcc" 20000
click "${kOpenPort[@]}"
sleep 1
size=$(stat -c %s "$scratch/clicked.dcc" 2>/dev/null || echo 0)
sleep 1
check "a recording started and stopped by clicks holds $size bytes of the device's stream, byte for byte from one of its first frames, and stops growing" \
  eval '[ "$size" -ge 20000 ] && [ "$(stat -c %s "$scratch/clicked.dcc")" -eq "$size" ] &&
        is_stream_stretch "$scratch/clicked.dcc" 13'
stop_device
check "the window closes with Alt+F4 after a recording" close_window

# Closing the window while it records: the process ends, and the log keeps every byte.
start_device 17
start_window || fail "the window starts again"
for _ in 1 2 3 4; do click "${kUpArrow[@]}"; done
click "${kOpenPort[@]}"
save_as closed.dcc
wait_for_size "$scratch/closed.dcc" 10000
close_window && ended=1 || ended=0
check "closing the window while recording ends the program and leaves a log of the device's stream, byte for byte ($(stat -c %s "$scratch/closed.dcc" 2>/dev/null || echo 0) bytes)" \
  eval '[ "$ended" -eq 1 ] && [ "$(stat -c %s "$scratch/closed.dcc")" -ge 10000 ] &&
        is_stream_stretch "$scratch/closed.dcc" 17'
stop_device
check "darvelon.exe never crashed ($(crashes) crash reports from Wine)" test "$(crashes)" -eq 0

echo "window checks: $failures failed"
[ "$failures" -eq 0 ]
