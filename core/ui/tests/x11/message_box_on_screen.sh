#!/usr/bin/env bash
# The message box on a real X server under a window manager (openbox), as a user meets it with the
# list of a project's missing photos: 40, 70 and 10,000 paths, and 5 and 40 names of 88 and 216
# characters with no place to break a line. Each time the box and its frame (the window manager's
# decoration, read from the X window tree) lie wholly on the screen; its text is shown inside the
# box in an area no larger than the text (no blank band), with a scroll bar below only when a line
# is wider than the area and beside only when the lines are taller, and both reach the end of the
# widest line and the last line; the OK button lies inside the box, and a click on it closes the
# box with the answer OK. The program tells where its text and OK lie in the box and how far its
# text scrolls; the rest is read from the X server. Run under xvfb-run, on any screen size.
set -euo pipefail
# shellcheck source=scripts/x11-test-lib.sh
source "$(dirname "$0")/../../../../scripts/x11-test-lib.sh"
program=$1 # show_message_box
work=$2
rm -rf "$work"
mkdir -p "$work"
export QT_QPA_PLATFORM=xcb

fail() {
  echo "FAIL: $*"
  [ -f "$work/out" ] && sed 's/^/  out: /' "$work/out"
  [ -f "$work/err" ] && sed 's/^/  stderr: /' "$work/err"
  exit 1
}

start_openbox "$work/wm.log" || fail "openbox did not come up: $(cat "$work/wm.log")"
pid=
trap 'kill "$wm" $pid 2>/dev/null || true' EXIT

read -r screen_w screen_h < <(xwininfo -root | awk '/^  Width:/ {w=$2} /^  Height:/ {h=$2} END {print w, h}')

# geometry ID: "X Y W H" of a window, its place on the screen.
geometry() {
  xwininfo -id "$1" | awk '/Absolute upper-left X:/ {x=$4} /Absolute upper-left Y:/ {y=$4}
    /^  Width:/ {w=$2} /^  Height:/ {h=$2} END {print x, y, w, h}'
}
# frame_of ID: the window's top-level ancestor below the root, the frame the window manager made.
root=$(xwininfo -root | awk '/Window id:/ {print $4}')
frame_of() {
  local id=$1 parent
  while :; do
    parent=$(xwininfo -tree -id "$id" | awk '/Parent window id:/ {print $4}')
    [ -n "$parent" ] && [ "$((parent))" -ne 0 ] || return 1
    if [ "$((parent))" -eq "$((root))" ]; then
      echo "$id"
      return 0
    fi
    id=$parent
  done
}
# inside X,Y,W,H X,Y,W,H: the first rectangle lies inside the second.
inside() {
  local x y w h ox oy ow oh
  IFS=, read -r x y w h <<<"$1"
  IFS=, read -r ox oy ow oh <<<"$2"
  ((x >= ox && y >= oy && x + w <= ox + ow && y + h <= oy + oh))
}
report() { sed -n "s/^$1=//p" "$work/out"; }
# framed: the box is reported on the screen and the window manager has framed it.
framed() {
  grep -q '^ok=' "$work/out" 2>/dev/null || return 1
  box=$(printf '0x%x' "$(report window)")
  xprop -id "$box" _NET_FRAME_EXTENTS 2>/dev/null | grep -q '=' || return 1
  frame=$(frame_of "$box") && [ "$frame" != "$box" ]
}
ended() { ! kill -0 "$1" 2>/dev/null; }

for case in 40 70 10000 5:216 40:216 40:88; do
  IFS=: read -r lines length <<<"$case"
  rm -f "$work/out" "$work/err"
  "$program" "$lines" ${length:+"$length"} >"$work/out" 2>"$work/err" &
  pid=$!
  until_true 120 "$pid" framed || fail "$case: no box framed by the window manager"

  read -r bx by bw bh < <(geometry "$box")
  read -r fx fy fw fh < <(geometry "$frame")
  echo "$case: box ${bw}x${bh} at $bx,$by; frame ${fw}x${fh} at $fx,$fy; text $(report text) of $(report whole);" \
    "across $(report across), down $(report down)"
  inside "$fx,$fy,$fw,$fh" "0,0,$screen_w,$screen_h" ||
    fail "$case: the frame ${fw}x${fh} at $fx,$fy is not on the screen ${screen_w}x${screen_h}"
  inside "$bx,$by,$bw,$bh" "$fx,$fy,$fw,$fh" || fail "$case: the box is not inside its frame"
  [ "$(report box)" = "$bw,$bh" ] || fail "$case: the box is $(report box) inside, ${bw}x${bh} on the X server"

  inside "$(report text)" "0,0,$bw,$bh" || fail "$case: the text ($(report text)) is not inside the box ${bw}x${bh}"
  IFS=, read -r _ _ tw th <<<"$(report text)"
  IFS=, read -r ww wh <<<"$(report whole)"
  IFS=, read -r across across_max <<<"$(report across)"
  IFS=, read -r down down_max <<<"$(report down)"
  ((tw <= ww && th <= wh)) || fail "$case: the text area ${tw}x${th} is larger than its text ${ww}x${wh}"
  [ "$across" = $((tw < ww ? 1 : 0)) ] ||
    fail "$case: a horizontal scroll bar shows: $across, for lines $ww px wide in $tw px"
  [ "$down" = $((th < wh ? 1 : 0)) ] ||
    fail "$case: a vertical scroll bar shows: $down, for lines $wh px tall in $th px"
  ((tw + across_max >= ww)) || fail "$case: the lines' ends are not reached: $tw px + $across_max of $ww"
  ((th + down_max >= wh)) || fail "$case: the last line is not reached: $th px + $down_max of $wh"

  inside "$(report ok)" "0,0,$bw,$bh" || fail "$case: OK ($(report ok)) is not inside the box ${bw}x${bh}"
  IFS=, read -r ox oy ow oh <<<"$(report ok)"
  xdotool mousemove $((bx + ox + ow / 2)) $((by + oy + oh / 2)) click 1
  if ! until_true 60 "" ended "$pid"; then
    kill -9 "$pid"
    fail "$case: a click on OK did not close the box"
  fi
  status=0
  wait "$pid" || status=$?
  pid=
  [ "$status" -eq 0 ] || fail "$case: the program ended with $status"
  [ "$(report result)" = 1 ] || fail "$case: the box answered $(report result), not OK"
  echo "ok: $case"
done
