#!/usr/bin/env bash
# The message box on a real X server under a window manager (openbox), as a user meets it with the
# list of a project's missing photos: 40, 70 and 10,000 paths, and 5 and 40 names of 88 and 216
# characters with no place to break a line. Each time the box and its frame (the window manager's
# decoration, read from the X window tree) lie wholly on the screen; its text is shown inside the
# box in an area no larger than the text (no blank band), with a scroll bar below only when a line
# is wider than the area and beside only when the lines are taller, and both reach the end of the
# widest line and the last line; the OK button lies inside the box, and a click on it closes the
# box with the answer OK. The program tells where its text and OK lie in the box and how far its
# text scrolls; the rest is read from the X server. Then short boxes under long titles (the
# converter's, and an editor's project of 67 characters): the title the window carries is the whole
# title, and the room openbox gives it in the title bar (its label window, read from the X window
# tree) is at least the title's width in openbox's title font (read from its configuration). On an
# X server of the script's own, of any screen size (ended on every way out). CASE names the boxes
# of paths to show (LINES or LINES:LENGTH); without it, every one above.
#   message_box_on_screen.sh SHOW_MESSAGE_BOX WORK SCREEN (e.g. 800x600x24) [CASE...]
set -euo pipefail
# shellcheck source=scripts/x11-test-lib.sh
source "$(dirname "$0")/../../../../scripts/x11-test-lib.sh"
program=$1 # show_message_box
work=$2
screen=$3
shift 3
cases=("$@")
[ "${#cases[@]}" -gt 0 ] || cases=(40 70 10000 5:216 40:216 40:88)
rm -rf "$work"
mkdir -p "$work"
export QT_QPA_PLATFORM=xcb
pid=
trap 'kill ${wm:-} $pid 2>/dev/null || true; end_x11' EXIT
trap 'exit 143' TERM INT HUP

fail() {
  echo "FAIL: $*"
  [ -f "$work/out" ] && sed 's/^/  out: /' "$work/out"
  [ -f "$work/err" ] && sed 's/^/  stderr: /' "$work/err"
  exit 1
}

start_xvfb "$screen" || fail "the X server did not come up"
start_openbox "$work/wm.log" || fail "openbox did not come up: $(cat "$work/wm.log")"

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

for case in "${cases[@]}"; do
  IFS=: read -r lines length <<<"$case"
  rm -f "$work/out" "$work/err"
  "$program" "$lines" ${length:+"$length"} >"$work/out" 2>"$work/err" &
  pid=$!
  until_ready "$pid" framed || fail "$case: no box framed by the window manager"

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
  if ! until_ready "" ended "$pid"; then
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

# The title font openbox draws with: the active window's font of its configuration, "FAMILY POINTS".
openbox_title_font() {
  local rc=${XDG_CONFIG_HOME:-$HOME/.config}/openbox/rc.xml
  [ -f "$rc" ] || rc=/etc/xdg/openbox/rc.xml
  awk '/<font place="ActiveWindow">/ {on=1} on && /<name>/ {gsub(/.*<name>|<\/name>.*/, ""); name=$0}
    on && /<size>/ {gsub(/.*<size>|<\/size>.*/, ""); size=$0} on && /<\/font>/ {print name, size; exit}' "$rc"
}
# label_width FRAME: the width of the window in which openbox writes the title: in its title bar
# (the frame's child within the top of the frame), the widest child that is not square (the icon
# and the buttons are) and not a thin edge; 0 when openbox leaves it no room.
label_width() {
  local top=$2
  xwininfo -tree -id "$1" | awk -v top="$top" '
    /^ *0x[0-9a-f]+ / {
      match($0, /^ */); depth = RLENGTH
      if (!match($0, /[0-9]+x[0-9]+[+-][0-9-]+[+-][0-9-]+  /)) next
      split(substr($0, RSTART, RLENGTH - 2), g, /[x+]/)
      w = g[1] + 0; h = g[2] + 0; y = g[4] + 0
      if (base == "") base = depth
      if (depth == base) { bar = (y >= 0 && y + h <= top && h >= 8) ? 1 : 0; next }
      if (bar && depth > base && h >= 8 && w != h && w > 4) { if (w > 32767) w = 0; if (w > best) best = w }
    }
    END { print best + 0 }'
}

read -r font_family font_points < <(openbox_title_font)
[ -n "$font_points" ] || fail "no title font in openbox's configuration"
for title in "Lumetra - Create video" "Lumetra - Video erstellen" \
  "Our summer holidays at the seaside with the cousins, 2026 - Lumetra"; do
  rm -f "$work/out" "$work/err"
  MESSAGE_BOX_SHOT="$work/title-${#title}.png" "$program" title "$title" "$font_family" "$font_points" \
    >"$work/out" 2>"$work/err" &
  pid=$!
  until_ready "$pid" framed || fail "$title: no box framed by the window manager"
  # Openbox has laid out its title bar once the label has its width.
  read -r _ _ top _ < <(xprop -id "$box" _NET_FRAME_EXTENTS | sed 's/.*= //; s/,//g')
  shown=$(xprop -id "$box" _NET_WM_NAME | sed -n 's/^_NET_WM_NAME(UTF8_STRING) = "\(.*\)"$/\1/p')
  [ "$shown" = "$title" ] || fail "$title: the window's title is \"$shown\""
  needed=$(report title_width)
  label_fits() { (($(label_width "$frame" "$top") >= needed)); }
  until_ready "$pid" label_fits || true
  read -r bx by bw bh < <(geometry "$box")
  label=$(label_width "$frame" "$top")
  echo "\"$title\": box ${bw}x${bh}; openbox's label $label px for a title of $needed px" \
    "in $font_family $font_points bold"
  ((label >= needed)) || fail "\"$title\": openbox shows the title in $label px, it needs $needed px"
  inside "$(report ok)" "0,0,$bw,$bh" || fail "$title: OK ($(report ok)) is not inside the box ${bw}x${bh}"
  IFS=, read -r ox oy ow oh <<<"$(report ok)"
  xdotool mousemove $((bx + ox + ow / 2)) $((by + oy + oh / 2)) click 1
  if ! until_ready "" ended "$pid"; then
    kill -9 "$pid"
    fail "$title: a click on OK did not close the box"
  fi
  status=0
  wait "$pid" || status=$?
  pid=
  [ "$status" -eq 0 ] || fail "$title: the program ended with $status"
  echo "ok: $title"
done
