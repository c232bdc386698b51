#!/usr/bin/env bash
# A game played in a window, as a player would (a private X server, xdotool's mouse and keys),
# recorded, then played back headless: both runs must report the same figures. The window's
# frames vary in length, so this is also the test that a replay runs each frame's recorded step.
#
#   window_replay_test.sh GAME            exit 0 pass, 1 fail, 77 skipped (no X server or xdotool)
set -uo pipefail
game="$1"
for tool in Xvfb xdotool; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "window replay: skipped, $tool is not installed (scripts/install-deps installs it)"
    exit 77
  fi
done

work="$(mktemp -d "${TMPDIR:-/tmp}/br-window-replay.XXXXXX")"
xvfb_pid="" game_pid=""
cleanup() {
  [ -n "$game_pid" ] && kill "$game_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "window replay: FAIL: $*"
  for f in "$work"/*.log; do
    [ -s "$f" ] && { echo "--- $(basename "$f")"; tail -15 "$f"; }
  done
  exit 1
}

# The server takes a free display number itself and tells it: tests and people running at the same
# time each get their own.
Xvfb -displayfd 3 -screen 0 540x960x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 200); do
  [ -s "$work/display" ] && break
  kill -0 "$xvfb_pid" 2>/dev/null || fail "Xvfb did not start"
  sleep 0.05
done
[ -s "$work/display" ] || fail "Xvfb gave no display number"
export DISPLAY=":$(head -1 "$work/display")"

# The run ends as a player's does, by closing the window (SDL turns the TERM signal into a quit),
# once the input below is done: about 12 s of game. The frame budget is a backstop only.
"$game" --record "$work/window.brrec" --report --seed 9 --frames 6000 --data-dir "$work/data" \
  >"$work/window.json" 2>"$work/window.log" &
game_pid=$!
xdotool search --sync --onlyvisible --name "Brick Rescue" >/dev/null 2>&1 &
search_pid=$!
for _ in $(seq 300); do
  kill -0 "$search_pid" 2>/dev/null || break
  sleep 0.1
done
kill "$search_pid" 2>/dev/null && fail "no game window appeared"
# The game is under way once its recording grows past the header, frame by frame (a window's
# frame holds its own step, some ten bytes, so 600 bytes are about 60 frames): a machine slow to
# start (a sanitizer build, a loaded CI) is waited for, not raced.
size() { stat -c %s "$work/window.brrec" 2>/dev/null || echo 0; }
for _ in $(seq 200); do
  [ "$(size)" -gt 0 ] && break
  sleep 0.05
done
header="$(size)"
for _ in $(seq 600); do
  [ "$(size)" -ge $((header + 600)) ] && break
  sleep 0.05
done
[ "$(size)" -ge $((header + 600)) ] || fail "the windowed game records no frames"
sleep 0.3

# The opening menu's Play, One player, the first game's introduction; then the paddle is dragged
# along the bottom (the press launches the ball), steered with the arrows, and launched with Space.
xdotool mousemove 270 640 click 1
sleep 0.8
xdotool mousemove 270 442 click 1
sleep 1.2
xdotool mousemove 270 630 click 1
sleep 0.6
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

sleep 1.5
kill -TERM "$game_pid"
wait "$game_pid"
rc=$?
game_pid=""
[ "$rc" = 0 ] || fail "the windowed game exited with $rc"
grep -q '"scene":"GameScene"' "$work/window.json" || fail "the input did not start a game: $(cat "$work/window.json")"

"$game" --replay "$work/window.brrec" --headless --report --data-dir "$work/replay-data" \
  >"$work/replay.json" 2>"$work/replay.log" || fail "the replay exited with $?"

# Figures of the run itself; the wall clock's (and the window's pacing) and the file's names
# differ by nature.
figures() {
  sed -E 's/"(wall_seconds|first_frame_at|replay|refresh_hz|loop_hz|presents|present_interval_[a-z0-9_]+)":("[^"]*"|[^,}]*),?//g; s/,}/}/' "$1"
}
recorded="$(figures "$work/window.json")"
replayed="$(figures "$work/replay.json")"
[ "$recorded" = "$replayed" ] || fail "the replay reports
  $replayed
where the windowed run reported
  $recorded"
echo "window replay: passed: $recorded"
