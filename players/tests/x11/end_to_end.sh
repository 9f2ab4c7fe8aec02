#!/usr/bin/env bash
# The screensaver and the show player on a real X server. Drawn into a window another program
# made (the settings dialog's preview, /p ID, and the daemon's window, -window-id ID), the
# screensaver runs while that window lives and ends at once when it goes: exit code 0, nothing on
# its error output (no X error). Full screen and as the about box it runs until asked to end. The
# show player opens with its loading window and plays a show to its end. Run under xvfb-run.
set -euo pipefail
saver=$1      # Playvane2.dat
player=$2     # Playvane1.dat
helper=$3     # host_window
make_show=$4  # make_test_show
work=$5
grab=$6       # grab_points
rm -rf "$work"
mkdir -p "$work"
export SDL_AUDIODRIVER=dummy
unset SDL_VIDEODRIVER

"$make_show" "$saver" "$work/saver" screensaver
"$make_show" "$player" "$work/show"

fail() {
  echo "FAIL: $*"
  [ -f "$work/err" ] && sed 's/^/  stderr: /' "$work/err"
  exit 1
}

# run_in_window KEEP_MS ARGS...: ARGS with ID replaced by the host window's id.
run_in_window() {
  local keep=$1
  shift
  rm -f "$work/id" "$work/err"
  "$helper" "$keep" >"$work/id" &
  local host=$!
  for _ in $(seq 1 100); do
    [ -s "$work/id" ] && break
    sleep 0.05
  done
  [ -s "$work/id" ] || fail "no host window"
  local id
  id=$(cat "$work/id")
  local args=()
  for a in "$@"; do args+=("${a//ID/$id}"); done
  "${args[@]}" 2>"$work/err" &
  local saverPid=$!
  sleep $(((keep - 500) / 1000)).5
  kill -0 "$saverPid" 2>/dev/null || fail "$* ended while its window was still there"
  wait "$host"
  for _ in $(seq 1 100); do
    kill -0 "$saverPid" 2>/dev/null || break
    sleep 0.05
  done
  if kill -0 "$saverPid" 2>/dev/null; then
    kill -9 "$saverPid"
    fail "$* still runs 5 s after its window went"
  fi
  local rc=0
  wait "$saverPid" || rc=$?
  [ "$rc" -eq 0 ] || fail "$* ended with $rc"
  [ ! -s "$work/err" ] || fail "$* wrote to its error output"
  echo "ok: $*"
}

run_in_window 2000 "$work/saver" /p ID
run_in_window 2000 "$work/saver" -window-id ID
run_in_window 2000 env XSCREENSAVER_WINDOW=ID "$work/saver" -root

# A window that is gone before the screensaver starts: it ends at once, with 0 and quietly.
run_in_gone_window() {
  rm -f "$work/id" "$work/err"
  "$helper" 0 >"$work/id"
  [ -s "$work/id" ] || fail "no host window"
  local id
  id=$(cat "$work/id")
  local args=()
  for a in "$@"; do args+=("${a//ID/$id}"); done
  local rc=0
  timeout 10 "${args[@]}" 2>"$work/err" || rc=$?
  [ "$rc" -eq 0 ] || fail "$* in a window that is gone ended with $rc"
  [ ! -s "$work/err" ] || fail "$* in a window that is gone wrote to its error output"
  echo "ok: $* (window gone)"
}
run_in_gone_window "$work/saver" /p ID
run_in_gone_window "$work/saver" -window-id ID
run_in_gone_window env XSCREENSAVER_WINDOW=ID "$work/saver" -root

# Full screen (/s) and the about box (no argument) run until the system asks them to end.
run_until_asked() {
  rm -f "$work/err"
  "$@" 2>"$work/err" &
  local pid=$!
  sleep 2
  kill -0 "$pid" 2>/dev/null || fail "$* ended by itself"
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
"$work/saver" /s 2>"$work/err" &
pid=$!
filled=0
for _ in $(seq 1 30); do
  sleep 0.1
  read -r -a px < <("$grab" 3,3 1020,3 3,764 1020,764 512,384)
  [ "${#px[@]}" -eq 5 ] || continue
  [ "${px[4]}" != 000000 ] || continue
  same=1
  for p in "${px[@]}"; do [ "$p" = "${px[4]}" ] || same=0; done
  if [ "$same" -eq 1 ]; then filled=$((filled + 1)); fi
done
kill -TERM "$pid"
wait "$pid" || true
[ "$filled" -ge 5 ] || fail "full screen: the slides did not fill the screen (last look: ${px[*]})"
echo "ok: full screen fills the screen"
run_until_asked "$work/saver"

# The show player: loading window, then the show in its own window to its end.
rc=0
timeout 60 "$work/show" 2>"$work/err" || rc=$?
[ "$rc" -eq 0 ] || fail "the show ended with $rc"
echo "ok: show"
