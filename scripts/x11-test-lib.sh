# shellcheck shell=bash
# What the tests on a real X server share; sourced by their scripts (players/tests/x11,
# core/ui/tests/x11, converter/window/tests, editor/tests), which run under xvfb-run or start
# their own server (start_xvfb).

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

# start_xvfb SCREEN: starts an X server of its own (screen SCREEN, e.g. 1280x1024x24) on a display
# it picks itself, waits until it serves and points DISPLAY at it; false when it does not come up.
# The server never resets: by default an X server resets whenever its last client leaves, which
# drops a client that is still connecting (the window manager, while a check such as wm_up has
# just connected and left) and the state one program leaves for the next.
# end_x11 ends it: a script that starts one calls end_x11 on every way out (from its EXIT trap,
# after ending its own programs), so that no server stays behind, whether a check fails, a program
# hangs or the script is stopped. (xvfb-run ends its server only when it returns by itself.)
start_xvfb() {
  local ready
  ready=$(mktemp "${TMPDIR:-/tmp}/xvfb-display.XXXXXX")
  # -displayfd: the server writes its display number and a line end once it accepts clients.
  Xvfb -displayfd 3 -screen 0 "$1" -nolisten tcp -noreset 3>"$ready" 2>/dev/null &
  xvfb=$!
  served() { [[ $(cat "$ready") == *[0-9] ]] && [ "$(tail -c 1 "$ready" | od -An -tx1 | tr -d ' ')" = 0a ]; }
  if ! until_true 60 "$xvfb" served; then
    rm -f "$ready"
    return 1
  fi
  DISPLAY=:$(head -n 1 "$ready")
  export DISPLAY
  rm -f "$ready"
}
end_x11() {
  if [ -n "${xvfb:-}" ]; then
    kill "$xvfb" 2>/dev/null || true
    wait "$xvfb" 2>/dev/null || true
    xvfb=
  fi
}
