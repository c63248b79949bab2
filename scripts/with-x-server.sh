#!/usr/bin/env bash
# Runs a command inside a fresh X server (Xvfb) with a window manager (openbox),
# both started here and stopped when the command ends. Usage: with-x-server.sh COMMAND [ARGS...]
set -euo pipefail

work=$(mktemp -d)
cleanup() {
  [ -n "${wm_pid:-}" ] && kill "$wm_pid" 2>/dev/null || true
  [ -n "${xvfb_pid:-}" ] && kill "$xvfb_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# Each wait polls for what the next step needs, for as long as it takes. Under
# ctest, which ends the test after FOLDER_OCR_TEST_TIMEOUT seconds, it gives up
# nine tenths of the way there, so that a server or window manager that never
# comes fails here, with its log, instead of failing the command in some other way.
give_up_at=
[ -n "${FOLDER_OCR_TEST_TIMEOUT:-}" ] && give_up_at=$((SECONDS + FOLDER_OCR_TEST_TIMEOUT * 9 / 10))
waited() {
  local name=$1 pid=$2 log=$3
  shift 3
  until "$@"; do
    kill -0 "$pid" 2>/dev/null || { cat "$log" >&2; echo "with-x-server.sh: $name ended before it was ready" >&2; exit 1; }
    if [ -n "$give_up_at" ] && [ "$SECONDS" -ge "$give_up_at" ]; then
      cat "$log" >&2
      echo "with-x-server.sh: $name was not ready when the test's time ran out" >&2
      exit 1
    fi
    sleep 0.1
  done
}

# -displayfd picks a free display number and reports it once the server accepts connections.
# -noreset: by default the server starts over when its last client leaves, and the
# first to leave is the readiness check below, often while openbox is connecting,
# which then fails (a few starts in a hundred, a dozen at once).
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
waited Xvfb "$xvfb_pid" "$work/xvfb.log" test -s "$work/display"
exec 3>&-
export DISPLAY=":$(head -n 1 "$work/display")"

openbox --sm-disable >"$work/openbox.log" 2>&1 &
wm_pid=$!
# The window manager is ready once it has taken the screen: its check window is
# named on the root window and is its own, named after it.
wm_ready() {
  local check
  check=$(xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | sed -n 's/.*window id # //p')
  [ -n "$check" ] && xprop -id "$check" _NET_WM_NAME 2>/dev/null | grep -q '"Openbox"'
}
waited openbox "$wm_pid" "$work/openbox.log" wm_ready

"$@"
