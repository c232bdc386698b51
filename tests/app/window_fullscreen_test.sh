#!/usr/bin/env bash
# Full screen and back as a player does it (a private X server, xdotool's keys and mouse), under a
# window manager (openbox) and under none: F11, then Alt+Return, put the picture over the whole
# screen and give the window back its place, each time. The run is recorded, with a game started
# by clicks on the full-screen picture, and played back headless to the same report.
#
#   window_fullscreen_test.sh GAME        exit 0 pass, 1 fail, 77 skipped (no X server or xdotool)
set -uo pipefail
game="$1"
label="full screen"
work="$(mktemp -d "${TMPDIR:-/tmp}/br-window-fullscreen.XXXXXX")"
here="$(dirname "$0")"
source "$here/x_session.sh" || exit 1
need_tools Xvfb xdotool xwd xprop python3

# A landscape screen, so the portrait picture shows bars beside it when it covers the screen.
screen_w=1280 screen_h=1024
picture() { python3 "$here/screen_picture.py" "$@"; }

# One switch into full screen and back by `keys`, checked on the screen itself.
round_trip() {
  local keys="$1" placed="$2" drawn="$3"
  xdotool key --window "$wid" "$keys"
  wait_geometry "0,0 ${screen_w}x${screen_h}" || fail "$wm: $keys left the window at $(geometry), not over the screen"
  wait_screen_shows edges || fail "$wm: after $keys the picture does not cover the screen"
  # The game goes on in full screen: the opening menu's Play and One player, pressed where the
  # full-screen picture shows them, start a game (the report tells whether they landed).
  if [ -n "${start_clicks:-}" ]; then
    local view_w=$((screen_h * 9 / 16)) left
    left=$(((screen_w - view_w) / 2))
    local before
    before="$(screen_sum)"
    xdotool mousemove $((left + view_w / 2)) $((screen_h * 640 / 960)) click 1
    wait_screen_change "$before" || fail "$wm: the full-screen picture did not answer the press on Play"
    before="$(screen_sum)"
    xdotool mousemove $((left + view_w / 2)) $((screen_h * 442 / 960)) click 1
    wait_screen_change "$before" || fail "$wm: the full-screen picture did not answer the press on One player"
    start_clicks=""
  fi
  xdotool key --window "$wid" "$keys"
  wait_geometry "$placed" || fail "$wm: $keys back put the window at $(geometry), not at $placed"
  wait_screen_shows box "$drawn" ||
    fail "$wm: after $keys back the screen shows the window at $(picture "$work/screen.xwd" box), not at $drawn"
}

for wm in "no window manager" openbox; do
  if [ "$wm" = openbox ] && ! command -v openbox >/dev/null 2>&1; then
    echo "$label: skipped under openbox, it is not installed (scripts/install-deps installs it)"
    exit 77
  fi
  rm -rf "$work/data"
  open_game "${screen_w}x${screen_h}" "$wm" --record "$work/run.brrec" --report --seed 5 --frames 20000 \
    --data-dir "$work/data"
  wait_recording "$work/run.brrec"
  # Placed (a window manager may move it once it shows) and drawn.
  wait_screen_change "" || fail "$wm: the screen never holds still"
  placed="$(geometry)"
  screen_dump "$work/window.xwd"
  drawn="$(picture "$work/window.xwd" box)"
  [ "$drawn" != "none" ] || fail "$wm: the window shows nothing"
  start_clicks=yes
  round_trip F11 "$placed" "$drawn"
  # A second trip, by the other keys: a window that moved a little each time shows it here.
  round_trip alt+Return "$placed" "$drawn"
  end_game
  grep -q '"scene":"GameScene"' "$work/game.json" ||
    fail "$wm: the clicks on the full-screen picture did not start a game: $(cat "$work/game.json")"
  replay_matches "$work/run.brrec"
  echo "$label: $wm: the window at $placed, over the whole screen and back twice; replayed: $recorded"
  stop_x
done
echo "$label: passed"
