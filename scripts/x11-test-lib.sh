# shellcheck shell=bash
# What the tests on a real X server share; sourced by their scripts (players/tests/x11,
# core/ui/tests/x11, converter/window/tests), which run under xvfb-run.

# until_true SECONDS PID COMMAND...: true once COMMAND succeeds; false after SECONDS, or once PID
# (when one is given) has ended.
until_true() {
  local tries=$(($1 * 20)) pid=$2
  shift 2
  for _ in $(seq 1 "$tries"); do
    "$@" && return 0
    [ -z "$pid" ] || kill -0 "$pid" 2>/dev/null || return 1
    sleep 0.05
  done
  return 1
}

# start_openbox LOG [ARGUMENT...]: starts the window manager openbox with the arguments (its pid
# in $wm, its output in LOG) and waits until it is up, announced on the root window; false when it
# is not up within 60 s (a loaded machine is slow to start it).
wm_up() { [[ $(xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null) == *"window id"* ]]; }
start_openbox() {
  local log=$1
  shift
  openbox "$@" >"$log" 2>&1 &
  wm=$!
  until_true 60 "$wm" wm_up
}
