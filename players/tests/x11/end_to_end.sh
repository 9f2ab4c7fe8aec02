#!/usr/bin/env bash
# The screensaver and the show player on a real X server. In a window another program
# made (the settings dialog's preview, /p ID, and the daemon's window, -window-id ID), the
# screensaver draws and runs while the window lives, however long, and ends by itself once
# it goes: exit code 0, nothing on its error output (no X error). Full screen and as the about box
# it runs until asked to end. Every wait is for an event, within the test's own time. The
# show player opens with its loading window and plays a show to its end. Then under a window
# manager (openbox): full screen, one pointer move of 10 px or a slow series of small ones ends the
# screensaver, whether the move comes through XTest (xdotool) or as a warp by another program; and
# the system's request to end ends the show player at once while it shows the message box of a
# damaged show, the box with it. On an X server of the script's own, 1024x768 (ended on every way
# out).
set -euo pipefail
# shellcheck source=scripts/x11-test-lib.sh
source "$(dirname "$0")/../../../scripts/x11-test-lib.sh"
saver=$1      # Playvane2.dat
player=$2     # Playvane1.dat
helper=$3     # host_window
make_show=$4  # make_test_show
work=$5
grab=$6       # grab_points
move=$7       # move_pointer
rm -rf "$work"
mkdir -p "$work"
export SDL_AUDIODRIVER=dummy
unset SDL_VIDEODRIVER

# Whatever still runs in the background is ended on every way out (a failure, an error, the
# end): a host window waits for its signal for ever, and anything left would hold the test's
# output open until CTest's timeout.
# The X server is ended last, as the library ends it.
end_the_rest() {
  local left
  left=$(jobs -p | grep -vx "${xvfb:-}" || true)
  # shellcheck disable=SC2086 # one pid a word
  [ -z "$left" ] || kill -9 $left 2>/dev/null || true
  end_x11
}
trap end_the_rest EXIT
trap 'exit 143' TERM INT HUP
start_xvfb 1024x768x24 || { echo "FAIL: the X server did not come up"; exit 1; }

"$make_show" "$saver" "$work/saver" screensaver
"$make_show" "$player" "$work/show"

fail() {
  echo "FAIL: $*"
  [ -f "$work/err" ] && sed 's/^/  stderr: /' "$work/err"
  exit 1
}

# drawn_in_host: the screensaver has drawn into the host window (white as the host made it, at
# 10,10 on the screen, 200 x 150).
drawn_in_host() {
  local px
  read -r -a px < <("$grab" 15,15 110,85 2>/dev/null)
  [ "${#px[@]}" -eq 2 ] && { [ "${px[0]}" != ffffff ] || [ "${px[1]}" != ffffff ]; }
}
ended() { ! kill -0 "$1" 2>/dev/null; }

# run_in_window ARGS...: ARGS with ID replaced by the id of a window another program made. The
# screensaver draws into the window and runs as long as it lives; once the window's owner is told
# to destroy it, the screensaver ends by itself.
run_in_window() {
  rm -f "$work/id" "$work/err"
  "$helper" >"$work/id" &
  local host=$!
  until_ready "$host" test -s "$work/id" || fail "no host window"
  local id
  id=$(cat "$work/id")
  local args=()
  for a in "$@"; do args+=("${a//ID/$id}"); done
  "${args[@]}" 2>"$work/err" &
  local saverPid=$!
  if ! until_ready "$saverPid" drawn_in_host; then
    kill "$host"
    kill -0 "$saverPid" 2>/dev/null || fail "$* ended while its window was still there"
    kill -9 "$saverPid"
    fail "$* drew nothing into its window"
  fi
  kill -0 "$saverPid" 2>/dev/null || fail "$* ended while its window was still there"
  kill -USR1 "$host"
  wait "$host"
  if ! until_ready "" ended "$saverPid"; then
    kill -9 "$saverPid"
    fail "$* still runs after its window went"
  fi
  local rc=0
  wait "$saverPid" || rc=$?
  [ "$rc" -eq 0 ] || fail "$* ended with $rc"
  [ ! -s "$work/err" ] || fail "$* wrote to its error output"
  echo "ok: $*"
}

run_in_window "$work/saver" /p ID
run_in_window "$work/saver" -window-id ID
run_in_window env XSCREENSAVER_WINDOW=ID "$work/saver" -root

# A window that is gone before the screensaver starts: it ends at once, with 0 and quietly.
run_in_gone_window() {
  rm -f "$work/id" "$work/err"
  "$helper" gone >"$work/id"
  [ -s "$work/id" ] || fail "no host window"
  local id
  id=$(cat "$work/id")
  local args=()
  for a in "$@"; do args+=("${a//ID/$id}"); done
  local rc=0
  timeout "$(time_left)" "${args[@]}" 2>"$work/err" || rc=$?
  [ "$rc" -eq 0 ] || fail "$* in a window that is gone ended with $rc"
  [ ! -s "$work/err" ] || fail "$* in a window that is gone wrote to its error output"
  echo "ok: $* (window gone)"
}
run_in_gone_window "$work/saver" /p ID
run_in_gone_window "$work/saver" -window-id ID
run_in_gone_window env XSCREENSAVER_WINDOW=ID "$work/saver" -root

# Full screen (/s) and the about box (no argument) run until the system asks them to end.
# shown PID: a window of PID is on the screen (SDL names the process on its windows).
shown() { xdotool search --onlyvisible --pid "$1" >/dev/null 2>&1; }
run_until_asked() {
  rm -f "$work/err"
  "$@" 2>"$work/err" &
  local pid=$!
  if ! until_ready "$pid" shown "$pid"; then
    kill -0 "$pid" 2>/dev/null || fail "$* ended by itself"
    kill -9 "$pid"
    fail "$* showed no window"
  fi
  kill -TERM "$pid"
  local rc=0
  wait "$pid" || rc=$?
  [ "$rc" -eq 0 ] || fail "$* ended with $rc when asked"
  [ ! -s "$work/err" ] || fail "$* wrote to its error output"
  echo "ok: $*"
}
run_until_asked "$work/saver" /s

# Full screen, the slides fill the screen (4:3 on 4:3) from the first one on: nothing cropped or
# shifted. Corners and centre show one colour, and not black.
# filled_five_times: true at the fifth look (one a call) that finds the screen filled.
filled=0
px=()
filled_five_times() {
  read -r -a px < <("$grab" 3,3 1020,3 3,764 1020,764 512,384)
  [ "${#px[@]}" -eq 5 ] || return 1
  [ "${px[4]}" != 000000 ] || return 1
  local p
  for p in "${px[@]}"; do [ "$p" = "${px[4]}" ] || return 1; done
  filled=$((filled + 1))
  [ "$filled" -ge 5 ]
}
"$work/saver" /s 2>"$work/err" &
pid=$!
until_ready "$pid" filled_five_times || true
kill -TERM "$pid"
wait "$pid" || true
[ "$filled" -ge 5 ] || fail "full screen: the slides did not fill the screen (last look: ${px[*]})"
echo "ok: full screen fills the screen"
run_until_asked "$work/saver"

# The show player: loading window, then the show in its own window to its end.
rc=0
timeout "$(time_left)" "$work/show" 2>"$work/err" || rc=$?
[ "$rc" -eq 0 ] || fail "the show ended with $rc"
echo "ok: show"

# Under a window manager, as on a desktop: it makes the windows full screen, reparents and focuses
# them.
start_openbox "$work/wm.log" || fail "openbox did not come up: $(cat "$work/wm.log")"

# wait_for_end PID: true once PID has ended (its status in $rc), false when it still runs at the
# test's deadline.
wait_for_end() {
  local pid=$1
  until_ready "" ended "$pid" || return 1
  rc=0
  wait "$pid" || rc=$?
  return 0
}

# slide_shown: a slide (red, green or blue, as its JPEG picture gives them) in a corner of the
# screen, where neither the loading window nor the root's pattern is.
slide_shown() {
  local p
  p=$("$grab" 3,3)
  [ "${#p}" -eq 6 ] || return 1
  local high=0 low=0 c
  for c in $((16#${p:0:2})) $((16#${p:2:2})) $((16#${p:4:2})); do
    if [ "$c" -ge 224 ]; then high=$((high + 1)); elif [ "$c" -le 32 ]; then low=$((low + 1)); fi
  done
  [ "$high" -eq 1 ] && [ "$low" -eq 2 ]
}

# saver_closes_on WHAT COMMAND...: the screensaver full screen; once its first slide is on screen
# (the reference position is taken before it is drawn) COMMAND moves the pointer, and the
# screensaver must then end by itself, with 0 and quietly.
saver_closes_on() {
  local what=$1
  shift
  rm -f "$work/err"
  xdotool mousemove 500 400
  "$work/saver" /s 2>"$work/err" &
  local pid=$!
  if ! until_ready "$pid" slide_shown; then
    kill -9 "$pid" 2>/dev/null || true
    fail "$what: the screensaver showed no slide"
  fi
  "$@"
  if ! wait_for_end "$pid"; then
    kill -9 "$pid"
    fail "$what: the screensaver still runs after the pointer moved"
  fi
  [ "$rc" -eq 0 ] || fail "$what: the screensaver ended with $rc"
  [ ! -s "$work/err" ] || fail "$what: the screensaver wrote to its error output"
  echo "ok: $what ends the screensaver"
}
slowly() { # slowly DELAY COMMAND...: runs COMMAND five times, DELAY seconds apart
  local delay=$1
  shift
  for i in 1 2 3 4 5; do
    "$@"
    [ "$i" -eq 5 ] || sleep "$delay"
  done
}
saver_closes_on "one XTest move of 10 px" xdotool mousemove_relative -- 10 0
saver_closes_on "one warp of 10 px" "$move" 10 0
saver_closes_on "five XTest moves of 4 px, 300 ms apart" slowly 0.3 xdotool mousemove_relative -- 4 0
saver_closes_on "five warps of 4 px, 300 ms apart" slowly 0.3 "$move" 4 0
saver_closes_on "warps of 1 px, 300 ms apart (the third is 3 px away)" slowly 0.3 "$move" 1 0

# A damaged show: the show player tells it on its error output and in a message box. The system's
# request to end, while the box is up, ends it at once with 1 (as OK would), and the box goes too.
dialog_up() {
  local w
  for w in $(xdotool search --onlyvisible --name '' 2>/dev/null); do
    xprop -id "$w" _NET_WM_WINDOW_TYPE 2>/dev/null | grep -q _NET_WM_WINDOW_TYPE_DIALOG && return 0
  done
  return 1
}
box_up() { [ -s "$work/err" ] && dialog_up; }
no_box() { ! dialog_up; }
head -c -100 "$work/show" >"$work/damaged"
chmod +x "$work/damaged"
rm -f "$work/err"
"$work/damaged" 2>"$work/err" &
pid=$!
if ! until_ready "$pid" box_up; then
  kill -9 "$pid" 2>/dev/null || true
  fail "damaged show: no message box"
fi
box=$(pgrep -P "$pid" || true) # the process SDL shows the box in
kill -TERM "$pid"
if ! wait_for_end "$pid"; then
  kill -9 "$pid"
  [ -z "$box" ] || kill -9 "$box"
  fail "damaged show: still runs after the request to end, behind its box"
fi
[ "$rc" -eq 1 ] || fail "damaged show: ended with $rc"
until_ready "" no_box || fail "damaged show: the message box stays after the player ended"
echo "ok: the request to end ends the show player behind its message box"
