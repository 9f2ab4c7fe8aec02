#!/usr/bin/env bash
# The editor started on screens of three shapes (the offscreen platform, given each screen's
# size): its new project takes the screen's proportion, and the project settings mark that
# proportion's entry as the screen's own.
set -euo pipefail
program=$1
work=$2
rm -rf "$work"
mkdir -p "$work"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0}

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=scripts/x11-test-lib.sh
source "$here/../../scripts/x11-test-lib.sh"
# settings_open: a fresh report of the settings dialog (a report without it is taken away).
settings_open() {
  [ -f "$run/hook/report" ] && grep -qx 'modal=SettingsForm' "$run/hook/report" && return 0
  rm -f "$run/hook/report"
  return 1
}

failed=0
# width height: the proportion code of the new project (16:9, 16:10, 4:3).
for row in "1920 1080 2" "1600 1000 3" "1024 768 0"; do
  read -r width height code <<<"$row"
  run="$work/${width}x$height"
  mkdir -p "$run/home" "$run/hook" "$run/run"
  chmod 700 "$run/run"
  cat >"$run/screens.json" <<EOF
{"screens": [{"name": "Test", "x": 0, "y": 0, "width": $width, "height": $height,
              "logicalDpi": 96, "logicalBpi": 96, "dpr": 1.0}]}
EOF
  HOME=$run/home XDG_CONFIG_HOME=$run/home/.config XDG_DATA_HOME=$run/home/.local/share \
    XDG_RUNTIME_DIR=$run/run LUMETRA_TEST_HOOK=$run/hook \
    QT_QPA_PLATFORM="offscreen:configfile=$run/screens.json" "$program" >"$run/out.log" 2>&1 &
  pid=$!
  if ! until_ready "$pid" test -f "$run/hook/report"; then
    echo "${width}x$height: the editor did not show its window"; cat "$run/out.log"
    kill "$pid" 2>/dev/null || true; exit 1
  fi
  grep -qx "proportion=$code" "$run/hook/report" ||
    { echo "${width}x$height: the new project's proportion is not $code"; cat "$run/hook/report"; failed=1; }
  # The settings on their screen page: the note stands beside the screen's entry.
  rm "$run/hook/report"
  touch "$run/hook/settings"
  until_ready "$pid" settings_open || true
  if ! grep -qx 'modal=SettingsForm' "$run/hook/report" 2>/dev/null; then
    echo "${width}x$height: the settings dialog did not open"; cat "$run/out.log"
    kill "$pid" 2>/dev/null || true; exit 1
  fi
  grep -qx "note=$code" "$run/hook/report" && [ "$(grep -c '^note=' "$run/hook/report")" -eq 1 ] ||
    { echo "${width}x$height: the screen's note is not on entry $code alone"; cat "$run/hook/report"; failed=1; }
  # The first close shuts the dialog, the next the window.
  touch "$run/hook/close"
  status=0
  wait "$pid" || status=$?
  [ "$status" -eq 0 ] || { echo "${width}x$height: the editor exited with $status"; cat "$run/out.log"; exit 1; }
done
exit "$failed"
