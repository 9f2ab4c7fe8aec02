# shellcheck shell=bash
# What the tests on a real X server share; sourced by their scripts (players/tests/x11,
# core/ui/tests/x11, converter/window/tests, editor/tests), which run under xvfb-run or start
# their own server (start_xvfb).

# until_true SECONDS PID COMMAND...: true once COMMAND succeeds; false once SECONDS of wall time
# have passed, or at once when PID (when one is given) has ended. The bound is one of time, not of
# tries: on a loaded machine each try (an xprop, a grep) takes longer, and a count of tries would
# stretch a failed wait to many times its bound.
until_true() {
  local deadline=$((${EPOCHSECONDS:-$(date +%s)} + $1)) pid=$2
  shift 2
  while :; do
    "$@" && return 0
    [ -z "$pid" ] || kill -0 "$pid" 2>/dev/null || return 1
    ((${EPOCHSECONDS:-$(date +%s)} < deadline)) || return 1
    sleep 0.05
  done
}

# The test's own time: CTest ends a test after its TIMEOUT, which the test's registration also
# gives as LUMETRA_TEST_TIMEOUT (300 s when the script is run by hand). The deadline is fixed when
# the first script of the test sources this file, and handed on to the scripts it starts; a few
# seconds are kept back for the script to say what it waited for and to clean up.
if [ -z "${LUMETRA_TEST_DEADLINE:-}" ]; then
  LUMETRA_TEST_DEADLINE=$((${EPOCHSECONDS:-$(date +%s)} + ${LUMETRA_TEST_TIMEOUT:-300} - 15))
  export LUMETRA_TEST_DEADLINE
fi

# time_left: the seconds left before the test's deadline (at least 1).
time_left() {
  local left=$((LUMETRA_TEST_DEADLINE - ${EPOCHSECONDS:-$(date +%s)}))
  echo $((left > 0 ? left : 1))
}

# until_ready PID COMMAND...: true once COMMAND succeeds; false at once when PID (when one is
# given) has ended, else only at the test's deadline. For a wait on work that is alive and moving
# on (a program starting, converting, closing): how long that takes depends on the machine's load,
# so the wait is bounded by what the test may take in all, not by a guess of the work's length.
until_ready() {
  local pid=$1
  shift
  until_true "$(time_left)" "$pid" "$@"
}

# start_openbox LOG [ARGUMENT...]: starts the window manager openbox with the arguments (its pid
# in $wm, its output in LOG) and waits until it has finished starting; false when openbox ends
# first, or is not started by the test's deadline (a loaded machine is slow to start it).
# Openbox announces itself on the root window (_NET_SUPPORTING_WM_CHECK) and takes over the
# requests to map windows as soon as it holds the screen, before it reads its configuration and
# theme. Openbox 3.6 reads the X events that come in meanwhile into a queue of its own, and its
# main loop wakes only for events still waiting at the X connection: a window mapped while openbox
# starts is left unmanaged, never framed nor listed, until some other event happens to come (on a
# quiet test server, never). Openbox runs its --startup command once it has started and manages
# every window mapped from then on; that command takes away a mark this function waits on.
start_openbox() {
  local log=$1 mark quote="'\\''"
  shift
  mark=$(mktemp "${TMPDIR:-/tmp}/openbox-starting.XXXXXX") || return 1
  # Openbox splits the command as a shell would: the path is quoted, a quote in it as '\''.
  openbox "$@" --startup "rm -f -- '${mark//\'/$quote}'" >"$log" 2>&1 &
  wm=$!
  local status=0
  until_ready "$wm" test ! -e "$mark" || status=1
  rm -f "$mark"
  return "$status"
}

# start_xvfb SCREEN: starts an X server of its own (screen SCREEN, e.g. 1280x1024x24) on a display
# it picks itself, waits until it serves and points DISPLAY at it; false when it does not come up.
# The server never resets: by default an X server resets whenever its last client leaves, which
# drops a client that is still connecting (the window manager, while a check such as an xprop has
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
  if ! until_ready "$xvfb" served; then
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
