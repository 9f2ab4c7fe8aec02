#!/usr/bin/env bash
# The editor as a user meets it, on a real X server of the script's own (ended on every way out,
# with the editor): start it with a project, wait for the main
# window, read its title and slide count through the test hook, double-click a transition cell
# and see the transitions page, close it, and check that it ended well and wrote its settings
# file whole. Started with its display named by -display alone, it gives that display to the video
# maker F9 starts.
set -euo pipefail
program=$1
work=$2
# shellcheck source=scripts/x11-test-lib.sh
source "$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/../../scripts/x11-test-lib.sh"
rm -rf "$work"
mkdir -p "$work/home" "$work/hook"
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_DATA_HOME=$work/home/.local/share
export XDG_RUNTIME_DIR=$work/run LUMETRA_TEST_HOOK=$work/hook
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
unset QT_QPA_PLATFORM
trap 'kill ${pid:-} 2>/dev/null || true; end_x11' EXIT
trap 'exit 143' TERM INT HUP
start_xvfb 1280x1024x24 || { echo "the X server did not come up"; exit 1; }

# A project of four slides, written as the editor writes them.
project="$work/Trip to Lisbon.qpz"
{
  printf '<?xml version="1.0" encoding="UTF-8"?>\r\n<LumetraProject>\r\n'
  printf '<Settings><ScreenProportion>2</ScreenProportion></Settings>\r\n'
  for i in 0 1 2 3; do printf '<Slide><Name>slide %d</Name><Effect>3</Effect></Slide>\r\n' "$i"; done
  printf '</LumetraProject>\r\n'
} >"$project"

"$program" "$project" >"$work/out.log" 2>&1 &
pid=$!
# A loaded machine with the sanitizers is slow to start the editor: the wait ends when it has
# gone, else only at the test's deadline.
if ! until_ready "$pid" test -f "$work/hook/report"; then
  echo "the editor did not show its window"; cat "$work/out.log"; kill "$pid" 2>/dev/null || true; exit 1
fi
cat "$work/hook/report"
grep -qx 'title=Trip to Lisbon - Lumetra' "$work/hook/report" || { echo "wrong title"; exit 1; }
grep -qx 'slides=4' "$work/hook/report" || { echo "wrong slide count"; exit 1; }
grep -qx 'timeline=4' "$work/hook/report" || { echo "wrong timeline"; exit 1; }
# A double-click on a transition cell shows the transitions page.
touch "$work/hook/double-click-transition"
until_ready "$pid" test -f "$work/hook/after-double-click" || true
[ -f "$work/hook/after-double-click" ] || { echo "the double-click was not answered"; cat "$work/out.log"; exit 1; }
cat "$work/hook/after-double-click"
grep -qx 'page=EffectsPage' "$work/hook/after-double-click" || { echo "the transitions page is not shown"; exit 1; }
grep -qx 'effect=0' "$work/hook/after-double-click" || { echo "the transition cell is not selected"; exit 1; }
touch "$work/hook/close"
status=0
wait "$pid" || status=$?
pid=
cat "$work/out.log"
[ "$status" -eq 0 ] || { echo "the editor exited with $status"; exit 1; }

conf="$XDG_CONFIG_HOME/Velk Software/Lumetra/Lumetra.conf"
[ -f "$conf" ] || { echo "no settings file"; exit 1; }
grep -q "^Project0=$project\$" "$conf" || { echo "the recent project is not stored"; cat "$conf"; exit 1; }
grep -q '^PanelW=' "$conf" || { echo "the layout is not stored"; exit 1; }
# Written atomically: no temporary file is left beside it.
# The lock beside the settings stays: every program that writes them takes it.
leftovers=$(find "$XDG_CONFIG_HOME/Velk Software/Lumetra" -type f ! -name Lumetra.conf ! -name Lumetra.conf.lock | wc -l)
[ "$leftovers" -eq 0 ] || { echo "temporary files left"; ls -la "$XDG_CONFIG_HOME/Velk Software/Lumetra"; exit 1; }
[ -f "$XDG_DATA_HOME/applications/lumetra.desktop" ] || { echo "no desktop entry"; exit 1; }
[ -f "$XDG_DATA_HOME/mime/packages/lumetra-project.xml" ] || { echo "no MIME package"; exit 1; }

# Second road: a project with music and fading played where no audio output can be opened (no
# sound card). The preview and the full-screen view play silently and the editor stays up.
rm -rf "$work/hook" && mkdir -p "$work/hook"
le32() { printf '\\x%02x\\x%02x\\x%02x\\x%02x' $(($1 & 255)) $(($1 >> 8 & 255)) $(($1 >> 16 & 255)) $(($1 >> 24 & 255)); }
tune="$work/tune.wav"
bytes=$((44100 * 2 * 4))  # four seconds of silence, 16-bit mono
{
  printf 'RIFF'; printf "$(le32 $((36 + bytes)))"; printf 'WAVEfmt '; printf "$(le32 16)"
  printf '\x01\x00\x01\x00'; printf "$(le32 44100)"; printf "$(le32 $((44100 * 2)))"; printf '\x02\x00\x10\x00'
  printf 'data'; printf "$(le32 "$bytes")"
  head -c "$bytes" /dev/zero
} >"$tune"
music="$work/Music and fading.qpz"
{
  printf '<?xml version="1.0" encoding="UTF-8"?>\r\n<LumetraProject>\r\n'
  printf '<Settings><FullScreen>0</FullScreen><WindowWidth>320</WindowWidth><WindowHeight>240</WindowHeight>'
  printf '<BeginPlayMusic>-1</BeginPlayMusic><FaderEnabled>-1</FaderEnabled><FaderIn>600</FaderIn><FaderOut>600</FaderOut></Settings>\r\n'
  printf '<MusicTrack><Type>3</Type><Duration>4000</Duration><FileName>%s</FileName></MusicTrack>\r\n' "$tune"
  for i in $(seq 0 19); do
    printf '<Slide><Name>slide %d</Name><TimeInterval>400</TimeInterval><EffectInterval>200</EffectInterval><Effect>3</Effect></Slide>\r\n' "$i"
  done
  printf '</LumetraProject>\r\n'
} >"$music"

# wait_report LINE WHAT: waits for a fresh report holding LINE (a report without it is taken away
# for the next); fails at once when the editor has gone, else at the test's deadline.
reported() {
  [ -f "$work/hook/report" ] || return 1
  grep -qx "$1" "$work/hook/report" && return 0
  rm -f "$work/hook/report"
  return 1
}
wait_report() {
  rm -f "$work/hook/report"
  until_ready "$pid" reported "$1" && return 0
  if kill -0 "$pid" 2>/dev/null; then
    echo "no report with $1 ($2)"; cat "$work/hook/report" 2>/dev/null
  else
    echo "the editor has gone ($2)"
  fi
  cat "$work/out.log"; kill "$pid" 2>/dev/null || true; exit 1
}

SDL_AUDIODRIVER=lumetra-no-such-driver "$program" "$music" >"$work/out.log" 2>&1 &
pid=$!
wait_report 'slides=20' "start"
touch "$work/hook/play"
wait_report 'preview=1' "the preview"
sleep 3  # the fade-in, slide changes and the music clock's steps
wait_report 'preview=1' "the preview after three seconds"
touch "$work/hook/view"
wait_report 'modal=ViewForm2' "the full-screen view"
sleep 3
wait_report 'modal=ViewForm2' "the full-screen view after three seconds"
touch "$work/hook/close"
status=0
wait "$pid" || status=$?
pid=
cat "$work/out.log"
[ "$status" -eq 0 ] || { echo "the editor exited with $status"; exit 1; }
# Nothing reached the exception window.
! grep -q '^lumetra: ' "$work/out.log" || { echo "an exception reached the window"; exit 1; }
# Third road: the display named by -display alone, DISPLAY unset. F9 starts the video maker (here a
# stand-in that records the display it was given) on the editor's display.
rm -rf "$work/hook" && mkdir -p "$work/hook"
stand_in="$work/video maker"
given="$work/given display"
printf '#!/bin/sh\nprintf "%%s" "${DISPLAY-unset}" > "%s.part"\nmv "%s.part" "%s"\n' "$given" "$given" "$given" >"$stand_in"
chmod +x "$stand_in"
env -u DISPLAY "$program" -display "$DISPLAY" "$project" >"$work/out.log" 2>&1 &
pid=$!
wait_report 'slides=4' "start with -display"
printf '%s' "$stand_in" >"$work/hook/save-video.part" && mv "$work/hook/save-video.part" "$work/hook/save-video"
if ! until_true 120 "$pid" test -f "$given"; then
  echo "the video maker was not started"; cat "$work/out.log"; kill "$pid" 2>/dev/null || true; exit 1
fi
[ "$(cat "$given")" = "$DISPLAY" ] || { echo "the video maker got the display '$(cat "$given")', not $DISPLAY"; exit 1; }
touch "$work/hook/close"
status=0
wait "$pid" || status=$?
pid=
[ "$status" -eq 0 ] || { echo "the editor exited with $status"; cat "$work/out.log"; exit 1; }
echo "end-to-end: passed"
