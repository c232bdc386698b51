#!/usr/bin/env bash
# A game played in a window, as a player would (a private X server, xdotool's mouse and keys),
# recorded, then played back headless: both runs must report the same figures. The window's
# frames vary in length, so this is also the test that a replay runs each frame's recorded step.
# First, the window's first picture (made while the window was still opening) is the picture a
# headless replay of that one frame draws, pixel for pixel.
#
#   window_replay_test.sh GAME            exit 0 pass, 1 fail, 77 skipped (no X server or xdotool)
set -uo pipefail
game="$1"
label="window replay"
work="$(mktemp -d "${TMPDIR:-/tmp}/br-window-replay.XXXXXX")"
source "$(dirname "$0")/x_session.sh" || exit 1
need_tools Xvfb xdotool

first_frame() {
  "$game" --scene "$1" --frames 1 --record "$work/first.brrec" --screenshot "$work/first-window.png" \
    --data-dir "$work/first-data" >/dev/null 2>>"$work/game.log"
}
start_x 540x960
for scene in OpeningScene GameScene; do
  if ! first_frame "$scene"; then
    # As open_game does: another machine's server may answer to the same display number.
    stop_x
    start_x 540x960
    first_frame "$scene" || fail "$scene: one frame in a window exited with $?"
  fi
  "$game" --replay "$work/first.brrec" --headless --screenshot "$work/first-replay.png" \
    --data-dir "$work/replay-data" 2>>"$work/replay.log" || fail "$scene: the replay of one frame exited with $?"
  cmp -s "$work/first-window.png" "$work/first-replay.png" ||
    fail "$scene: the window's first picture is not the one its replay draws"
  rm -rf "$work/first-data"
done
stop_x

# Closed by the test once the input below is done: about 12 s of game. The frame budget is a
# backstop only.
open_game 540x960 none --record "$work/window.brrec" --report --seed 9 --frames 6000 --data-dir "$work/data"
wait_recording "$work/window.brrec"
wait_screen_change "" || fail "the opening menu never holds still"

# The opening menu's Play, One player, the first game's introduction, each press answered on the
# screen before the next; then the paddle is dragged along the bottom (the press launches the
# ball), steered with the arrows, and launched with Space.
press() {
  local before
  before="$(screen_sum)"
  xdotool mousemove "$1" "$2" click 1
  wait_screen_change "$before" || fail "the screen did not answer the press on $3"
}
press 270 640 Play
press 270 442 "One player"
press 270 630 "the introduction"
xdotool mousemove 270 880 mousedown 1
for x in 300 340 380 420 380 300 220 150 120 180 260; do
  xdotool mousemove "$x" 880
  sleep 0.12
done
xdotool mouseup 1
xdotool keydown Left
sleep 0.5
xdotool keyup Left keydown Right
sleep 0.7
xdotool keyup Right key space
sleep 0.5
xdotool mousemove 200 700 sleep 0.3 mousemove 350 900 mousedown 1 mousemove 300 900 mouseup 1

# Some frames more of play after the last input.
wait_recording "$work/window.brrec"
end_game
grep -q '"scene":"GameScene"' "$work/game.json" || fail "the input did not start a game: $(cat "$work/game.json")"
replay_matches "$work/window.brrec"
echo "window replay: passed: $recorded"
