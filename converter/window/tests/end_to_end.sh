#!/usr/bin/env bash
# The converter as a user meets it, on a real X server of the script's own (ended on every way
# out): without a project it ends at once, well, and shows nothing; a project that does not exist is named on its error page and the program ends
# with an error; a project it finds (by a bare name in its folder too, and through a linked folder
# and "..", beside the folder the link leads to) shows its first page, makes
# an AVI video when asked through the test hook, and closes. The video is checked with ffprobe. Started by the editor for a DVD, it
# opens the DVD path and makes DVD folders, which lsdvd reads. Started from a maximised window
# under a window manager (openbox, as it comes and set to keep new windows from the focus), it
# opens in front of that window and takes the focus.
set -euo pipefail
program=$1
work=$2
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=scripts/x11-test-lib.sh
source "$here/../../../scripts/x11-test-lib.sh"

# front FOCUS_NEW: run on an X server of its own (see the end of this script).
if [ "${3:-}" = front ]; then
  focus_new=$4
  cd "$work"
  trap 'kill ${wm:-} ${other:-} ${pid:-} 2>/dev/null || true; end_x11' EXIT
  trap 'exit 143' TERM INT HUP
  start_xvfb 1600x1000x24 || { echo "FAIL: the X server did not come up"; exit 1; }
  fail() {
    echo "FAIL (focusNew $focus_new): $*"
    for w in $(xprop -root _NET_CLIENT_LIST_STACKING | grep -o '0x[0-9a-f]*'); do
      echo "  stacked $w $(xprop -id "$w" WM_NAME _NET_WM_PID | tr '\n' ' ')"
    done
    echo "  active $(xprop -root _NET_ACTIVE_WINDOW)"
    cat "$work/out.log" 2>/dev/null || true
    exit 1
  }
  cat >"$work/rc.xml" <<RC
<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <focus><focusNew>$focus_new</focusNew></focus>
  <applications><application class="Xmessage"><maximized>yes</maximized></application></applications>
</openbox_config>
RC
  start_openbox "$work/wm.log" --config-file "$work/rc.xml" || fail "openbox did not come up: $(cat "$work/wm.log")"
  # Another program's window, maximised and active (the user clicks into it): the editor as the
  # user leaves it.
  LC_ALL=C xmessage -geometry 800x600 "the editor" 2>/dev/null &
  other=$!
  top_of() { xprop -root _NET_CLIENT_LIST_STACKING | grep -o '0x[0-9a-f]*$'; }
  active() { xprop -root _NET_ACTIVE_WINDOW | grep -o '0x[0-9a-f]*$'; }
  pid_of() { xprop -id "$1" _NET_WM_PID 2>/dev/null | grep -o '[0-9]*$'; }
  other_up() {
    local w
    w=$(active) && [ "$w" = "$(top_of)" ] && xprop -id "$w" _NET_WM_STATE | grep -q MAXIMIZED_HORZ
  }
  other_window() { top_of >/dev/null; }  # the only window yet
  until_ready "$other" other_window || fail "the other window did not come up"
  xdotool windowactivate "$(top_of)"
  until_ready "$other" other_up || fail "the maximised window did not come up"
  rm -f "$work/hook/report" "$work/hook/close"
  "$program" "$work/Trip to Lisbon.qpz" >"$work/out.log" 2>&1 &
  pid=$!
  shown() { [ -f "$work/hook/report" ]; }
  until_ready "$pid" shown || fail "the converter did not show its window"
  # In front and active: the top of the stacking order and the active window are the converter's.
  in_front() {
    local w
    w=$(active) && [ "$w" = "$(top_of)" ] && [ "$(pid_of "$w")" = "$pid" ]
  }
  until_ready "$pid" in_front || fail "the converter is not in front and active"
  echo "ok: the converter comes to the front (focusNew $focus_new)"
  touch "$work/hook/close"
  status=0
  wait "$pid" || status=$?
  pid=
  [ "$status" -eq 0 ] || fail "the converter exited with $status"
  exit 0
fi
rm -rf "$work"
mkdir -p "$work/home" "$work/hook" "$work/out" "$work/dvd"
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_DATA_HOME=$work/home/.local/share
export XDG_RUNTIME_DIR=$work/run LUMETRA_TEST_HOOK=$work/hook TMPDIR=$work/tmp
mkdir -p "$XDG_RUNTIME_DIR" "$TMPDIR" && chmod 700 "$XDG_RUNTIME_DIR"
unset QT_QPA_PLATFORM
trap 'kill ${pid:-} 2>/dev/null || true; end_x11' EXIT
trap 'exit 143' TERM INT HUP
start_xvfb 1280x1024x24 || { echo "the X server did not come up"; exit 1; }

# No project: the program ends at once, well, without a window. The test waits for its end: one
# that waits instead is ended by the test's time limit, and fails.
"$program" >"$work/out.log" 2>&1 &
pid=$!
status=0
wait "$pid" || status=$?
pid=
[ "$status" -eq 0 ] || { echo "the converter without a project exited with $status"; cat "$work/out.log"; exit 1; }
[ ! -e "$work/hook/report" ] || { echo "a window was shown without a project"; exit 1; }

# A project of three slides without pictures, as the editor writes them.
project="$work/Trip to Lisbon.qpz"
{
  printf '<?xml version="1.0" encoding="UTF-8"?>\r\n<LumetraProject>\r\n'
  for i in 0 1 2; do
    printf '<Slide><Name>slide %d</Name><TimeInterval>1000</TimeInterval><EffectInterval>500</EffectInterval><Effect>3</Effect></Slide>\r\n' "$i"
  done
  printf '</LumetraProject>\r\n'
} >"$project"

start() {
  rm -f "$work/hook/report" "$work/hook/result" "$work/hook/close"
  "$program" "$@" >"$work/out.log" 2>&1 &
  pid=$!
}
# wait_for FILE: true once FILE is there; false at once when the converter has ended, else only at
# the test's deadline (a conversion on a loaded machine takes what it takes).
wait_for() { until_ready "$pid" test -f "$1"; }
finish() {
  touch "$work/hook/close"
  status=0
  wait "$pid" || status=$?
  pid=
  cat "$work/out.log"
  [ "$status" -eq 0 ] || { echo "the converter exited with $status"; exit 1; }
}

# A project that does not exist: named on the error page and on standard error; the program
# ends with an error once the window is closed.
for dvd in "" dvd; do
  # shellcheck disable=SC2086
  start "$work/missing.qpz" $dvd
  wait_for "$work/hook/report" || { echo "no window for a missing project"; cat "$work/out.log"; exit 1; }
  grep -qx 'page=4' "$work/hook/report" || { echo "not on the error page"; cat "$work/hook/report"; exit 1; }
  touch "$work/hook/close"
  status=0
  wait "$pid" || status=$?
  pid=
  [ "$status" -ne 0 ] || { echo "the converter ended without an error for a missing project"; exit 1; }
  grep -qF "$work/missing.qpz: " "$work/out.log" || { echo "the missing project is not named"; cat "$work/out.log"; exit 1; }
done

# Started in the project's folder with its bare name, the converter finds it.
cd "$work"
start "Trip to Lisbon.qpz"
cd - >/dev/null
wait_for "$work/hook/report" || { echo "no window for the project named in its folder"; cat "$work/out.log"; exit 1; }
grep -qx 'page=0' "$work/hook/report" || { echo "the project named in its folder was not opened"; cat "$work/hook/report"; exit 1; }
finish

# Named through a linked folder and "..", it is the project beside the folder the link leads to,
# as "ls" finds it.
mkdir -p "$work/real/deep"
cp "$project" "$work/real/Linked trip.qpz"
ln -s "$work/real/deep" "$work/link"
cd "$work"
start "link/../Linked trip.qpz"
cd - >/dev/null
wait_for "$work/hook/report" || { echo "no window for the project through a linked folder"; cat "$work/out.log"; exit 1; }
grep -qx 'page=0' "$work/hook/report" || { echo "the project through a linked folder was not opened"; cat "$work/hook/report"; cat "$work/out.log"; exit 1; }
finish

start "$project"
wait_for "$work/hook/report" || { echo "the converter did not show its window"; cat "$work/out.log"; exit 1; }
cat "$work/hook/report"
grep -qx 'page=0' "$work/hook/report" || { echo "not on the first page"; exit 1; }
printf '%s\n' "$work/out/Trip to Lisbon" >"$work/hook/convert"
wait_for "$work/hook/result" || { echo "the conversion did not end"; cat "$work/out.log"; exit 1; }
cat "$work/hook/result"
grep -qx 'result=done' "$work/hook/result" || { echo "the conversion failed"; cat "$work/out.log"; exit 1; }
finish

video="$work/out/Trip to Lisbon.avi"
[ -f "$video" ] || { echo "no video"; ls -la "$work/out"; exit 1; }
probe=$(ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=codec_name,width,height,r_frame_rate,nb_read_frames -of default=nw=1 "$video")
echo "$probe"
grep -qx 'codec_name=mpeg4' <<<"$probe" || { echo "wrong codec"; exit 1; }
grep -qx 'width=756' <<<"$probe" || { echo "wrong width"; exit 1; }
grep -qx 'height=574' <<<"$probe" || { echo "wrong height"; exit 1; }
grep -qx 'r_frame_rate=30000/1001' <<<"$probe" || { echo "wrong rate"; exit 1; }
frames=$(sed -n 's/^nb_read_frames=//p' <<<"$probe")
[ "$frames" -ge 133 ] && [ "$frames" -le 137 ] || { echo "wrong frame count $frames"; exit 1; }
leftovers=$(find "$TMPDIR" -mindepth 1 | wc -l)
[ "$leftovers" -eq 0 ] || { echo "temporary files left"; find "$TMPDIR"; exit 1; }

# The DVD path, as the editor starts it: DVD folders without a menu.
start "$project" dvd
wait_for "$work/hook/report" || { echo "the converter did not show its window for a DVD"; cat "$work/out.log"; exit 1; }
cat "$work/hook/report"
grep -qx 'page=8' "$work/hook/report" || { echo "not on the DVD path"; exit 1; }
printf '%s\n' "$work/dvd" >"$work/hook/dvd"
wait_for "$work/hook/result" || { echo "the DVD did not end"; cat "$work/out.log"; exit 1; }
cat "$work/hook/result"
grep -qx 'result=done' "$work/hook/result" || { echo "the DVD failed"; cat "$work/out.log"; exit 1; }
finish
[ -f "$work/dvd/DVD/VIDEO_TS/VIDEO_TS.IFO" ] || { echo "no DVD folder"; find "$work/dvd"; exit 1; }
report=$(lsdvd "$work/dvd/DVD" 2>/dev/null)
echo "$report"
grep -q '^Title: 01, Length: 00:00:0[45]\.' <<<"$report" || { echo "lsdvd does not find the show"; exit 1; }
grep -q '^Title: 02' <<<"$report" && { echo "more than one title"; exit 1; }
leftovers=$(find "$TMPDIR" -mindepth 1 | wc -l)
[ "$leftovers" -eq 0 ] || { echo "temporary files left after the DVD"; find "$TMPDIR"; exit 1; }

# Started from a maximised window of another program, the converter comes to the front.
for focus_new in yes no; do
  "$here/$(basename "$0")" "$program" "$work" front "$focus_new"
done
echo "end-to-end: passed"
