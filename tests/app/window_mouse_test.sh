#!/usr/bin/env bash
# The mouse as a desktop player uses it (a private X server, xdotool's mouse and keys): with no
# button held the paddle follows the pointer and a click on the field launches; the options'
# "Drag" choice is stored, and after a restart the paddle no longer follows a moving pointer but
# is dragged as a finger drags it. The first run is recorded and played back headless: the same
# report, and the paddle where the pointer left it.
#
#   window_mouse_test.sh GAME            exit 0 pass, 1 fail, 77 skipped (no X server or xdotool)
set -uo pipefail
game="$1"
label="mouse"
work="$(mktemp -d "${TMPDIR:-/tmp}/br-window-mouse.XXXXXX")"
here="$(dirname "$0")"
source "$here/x_session.sh" || exit 1
need_tools Xvfb xdotool xwd python3

# The screen is the window: 540 × 960, the view without bars, so screen pixels are view pixels.
picture() { python3 "$here/screen_picture.py" "$@"; }
near() { [ "$1" != none ] && [ "$1" -ge $(($2 - 12)) ] && [ "$1" -le $(($2 + 12)) ]; }
# Where the paddle is once it is done gliding, as the screen shows it (the dump in screen.xwd).
paddle_after_glide() {
  steady_screen_shows paddle
}

mkdir -p "$work/data"
# No introduction over the field, and a still picture (a shake would move the paddle's pixels).
echo '{"Instructions": 1, "ScreenShake": 1}' >"$work/data/prefs.json"
open_game 540x960 none --record "$work/follow.brrec" --report --scene GameScene --frames 30000 \
  --data-dir "$work/data" --screenshot "$work/follow-end.png"
wait_recording "$work/follow.brrec"

# Follow, the default: the pointer moves over the upper field with no button held.
for x in 100 430 250; do
  xdotool mousemove "$x" 400
  at="$(paddle_after_glide)"
  near "$at" "$x" || fail "follow: the pointer at x $x left the paddle at $at"
  [ "$(picture "$work/screen.xwd" resting)" = yes ] || fail "follow: moving the pointer launched the ball"
done
xdotool click 1
wait_screen_shows resting no || fail "follow: a click on the field did not launch"
xdotool mousemove 160 400
near "$(paddle_after_glide)" 160 || fail "follow: the paddle stopped following after the launch"

# The options by the keys: Escape pauses, two Tabs reach Options; there Tab wraps from Save to the
# start level, three more reach the mouse's drop-down, Right picks "Drag", Escape saves, Escape
# continues.
# No look at the screen tells a key's answer here: the focused control's ring pulses.
for k in Escape Tab Tab Return Tab Tab Tab Right Escape Escape; do
  xdotool key "$k"
  sleep 0.25
done
sleep 0.3
end_game
grep -q '"MouseMode": 1' "$work/data/prefs.json" || fail "the drag choice was not stored: $(cat "$work/data/prefs.json")"
# Replayed headless, the pointer's moves steer the same game: the same report, and the last frame
# shows the paddle where the pointer left it.
cp "$work/game.json" "$work/follow.json"
replay_matches "$work/follow.brrec"
"$game" --replay "$work/follow.brrec" --headless --data-dir "$work/replay-data" --screenshot "$work/replay-end.png" \
  2>>"$work/replay.log" || fail "the replay with a screenshot exited with $?"
ran="$(picture "$work/follow-end.png" paddle)" replayed="$(picture "$work/replay-end.png" paddle)"
near "$ran" 160 || fail "the windowed run ended with the paddle at $ran"
[ "$ran" = "$replayed" ] || fail "the replay ends with the paddle at $replayed, the run at $ran"

# A restart on the same data: the stored choice holds, the pointer alone moves nothing, and the
# paddle is dragged along the pad as a finger drags it.
start_game --report --scene GameScene --frames 30000 --data-dir "$work/data"
wait_window || fail "no game window appeared after the restart"
wait_screen_change "" || fail "drag: the screen never holds still after the restart"
xdotool mousemove 100 400
near "$(paddle_after_glide)" 270 || fail "drag: the paddle followed a pointer with no button held"
xdotool mousemove 270 880 mousedown 1
for x in 240 200 160 120; do
  xdotool mousemove "$x" 880
  sleep 0.1
done
near "$(paddle_after_glide)" 120 || fail "drag: dragging on the pad left the paddle at $(picture "$work/screen.xwd" paddle)"
xdotool mouseup 1
end_game
echo "$label: passed: followed the pointer, launched on a click, stored Drag and dragged after a restart"
