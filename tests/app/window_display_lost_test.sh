#!/usr/bin/env bash
# The display goes away under a game in play (its private X server is killed), with a window
# manager and with none: the game ends within moments, with exit status 1 and one line saying
# why, not the X library's own line followed by a shutdown that spins on the dead connection.
#
#   window_display_lost_test.sh GAME     exit 0 pass, 1 fail, 77 skipped (no X server or xdotool)
set -uo pipefail
game="$1"
label="display lost"
work="$(mktemp -d "${TMPDIR:-/tmp}/br-window-lost.XXXXXX")"
source "$(dirname "$0")/x_session.sh" || exit 1
need_tools Xvfb xdotool openbox xprop
# Ending at once, the game leaves its finished workers unjoined, as it means to; under
# ThreadSanitizer that is no fault of this run.
export TSAN_OPTIONS="${TSAN_OPTIONS:+$TSAN_OPTIONS:}report_thread_leaks=0"

for manager in none openbox; do
  : >"$work/game.log"
  open_game 540x960 "$manager" --record "$work/lost.brrec" --scene GameScene --autoplay --seed 4 \
    --frames 30000 --data-dir "$work/data-$manager"
  wait_recording "$work/lost.brrec"
  { kill -KILL "${xs_pids[0]}" && wait "${xs_pids[0]}"; } 2>/dev/null
  # A bound for a hang only: the game meets the dead connection at its next frame.
  for _ in $(seq 300); do
    kill -0 "$game_pid" 2>/dev/null || break
    sleep 0.05
  done
  kill -0 "$game_pid" 2>/dev/null && fail "$manager: the game still runs 15 s after its display went away"
  wait "$game_pid"
  rc=$?
  [ "$rc" = 1 ] || fail "$manager: the game exited with $rc, not 1"
  lines="$(grep -v '^ALSA\|^Audio: \|^autoplay: ' "$work/game.log")"
  [ "$lines" = "brick-rescue: the connection to the display was lost; the game ends" ] ||
    fail "$manager: the game's last words were
$lines"
  stop_x
done
echo "$label: ok"
