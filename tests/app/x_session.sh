# Shared by the window tests: a private X server, the game's window in it, and what the screen
# shows. Sourced; each test sets `work` (a scratch folder), `label` (its name in messages) and
# `game` (the executable) first.
#
#   need_tools TOOL...        exit 77 (skipped) unless every tool is installed
#   start_x WxH               a private X server of that size (its own display number), DISPLAY set
#   start_openbox             a window manager on it
#   start_game ARGS...        the game in the background (its pid in $game_pid), out and log in $work
#   stop_x                    ends the game, the window manager and the server
#   wait_window               the game's window id once it shows, in $wid (false if it never does)
#   open_game WxH WM ARGS...  start_x, start_openbox when WM is "openbox", start_game, wait_window
#   wait_recording FILE       until the recording grows by some 60 frames past its header
#   geometry                  "X,Y WxH" of the game's window as the X server places it
#   wait_geometry WANT        until `geometry` says WANT (false after about 10 s)
#   screen_dump FILE          the whole screen as an X window dump
#   screen_sum                a checksum of what the screen shows now
#   wait_screen_change SUM [moves]
#                             until the screen shows other than SUM and holds it (the same at
#                             three looks a tenth of a second apart), or with "moves" (a game
#                             going on) only shows other; false after about 10 s
#   wait_screen_shows WHAT WANT
#                             until screen_picture.py's WHAT of the screen prints WANT (or, for
#                             "edges", passes), the last dump in $work/screen.xwd; false after
#                             about 10 s
#   steady_screen_shows WHAT  WHAT of the screen once it reads the same at four looks a tenth of
#                             a second apart (a paddle done gliding), the dump in $work/screen.xwd
#   end_game                  closes the game's window and waits for a clean exit
#   replay_matches FILE       the recording played headless reports what the run reported
#   fail MESSAGE              the failure, with the tails of the logs in $work, then exit 1

xs_pids=()
# Ends what was started here, newest first, each gone before the next is told: a game whose X
# server went away under it is not what is being tested.
stop_x() {
  local pid
  for ((i = ${#xs_pids[@]} - 1; i >= 0; i--)); do
    pid="${xs_pids[i]}"
    kill "$pid" 2>/dev/null
    for _ in $(seq 100); do
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.05
    done
    kill -KILL "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  done
  xs_pids=()
}
trap 'stop_x; rm -rf "$work"' EXIT

fail() {
  echo "$label: FAIL: $*"
  for f in "$work"/*.log; do
    [ -s "$f" ] && { echo "--- $(basename "$f")"; tail -15 "$f"; }
  done
  exit 1
}

need_tools() {
  for tool in "$@"; do
    if ! command -v "$tool" >/dev/null 2>&1; then
      echo "$label: skipped, $tool is not installed (scripts/install-deps installs it)"
      exit 77
    fi
  done
}

# The server takes a free display number itself and tells it: tests and people running at the same
# time each get their own. Its root is black, which the game never draws.
start_x() {
  rm -f "$work/display"
  Xvfb -displayfd 3 -screen 0 "$1x24" -br -nolisten tcp 3>"$work/display" 2>>"$work/xvfb.log" &
  local pid=$!
  xs_pids+=("$pid")
  for _ in $(seq 200); do
    [ -s "$work/display" ] && break
    kill -0 "$pid" 2>/dev/null || fail "Xvfb did not start"
    sleep 0.05
  done
  [ -s "$work/display" ] || fail "Xvfb gave no display number"
  export DISPLAY=":$(head -1 "$work/display")"
  for _ in $(seq 200); do
    xdotool getdisplaygeometry >/dev/null 2>&1 && return 0
    sleep 0.05
  done
  fail "Xvfb does not answer"
}

start_game() {
  "$game" "$@" >"$work/game.json" 2>>"$work/game.log" &
  game_pid=$!
  xs_pids+=("$game_pid")
}

# The run ends as a player's does, by closing the window (SDL turns the TERM signal into a quit).
end_game() {
  kill -TERM "$game_pid"
  wait "$game_pid"
  local rc=$?
  [ "$rc" = 0 ] || fail "the windowed game exited with $rc"
}

# A recorded run played back headless must report the same figures as the run did; the wall
# clock's (and the window's pacing) and the file's names differ by nature.
replay_matches() {
  "$game" --replay "$1" --headless --report --data-dir "$work/replay-data" >"$work/replay.json" \
    2>"$work/replay.log" || fail "the replay exited with $?"
  figures() {
    sed -E 's/"(wall_seconds|first_frame_at|replay|refresh_hz|loop_hz|presents|present_interval[a-z0-9_]+)":("[^"]*"|[^,}]*),?//g; s/,}/}/' "$1"
  }
  recorded="$(figures "$work/game.json")"
  replayed="$(figures "$work/replay.json")"
  [ "$recorded" = "$replayed" ] || fail "the replay reports
  $replayed
where the windowed run reported
  $recorded"
}

start_openbox() {
  # It is managing once it names its check window on the root window. A start that loses a race
  # with the new server's first clients is tried again.
  local pid
  for _ in 1 2 3; do
    openbox >>"$work/openbox.log" 2>&1 &
    pid=$!
    for _ in $(seq 200); do
      xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && {
        xs_pids+=("$pid")
        return 0
      }
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.05
    done
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    sleep 0.2
  done
  fail "openbox did not start on $DISPLAY"
}

wait_window() {
  wid=""
  for _ in $(seq 300); do
    wid=$(xdotool search --onlyvisible --name "Brick Rescue" 2>/dev/null | head -1)
    [ -n "$wid" ] && return 0
    kill -0 "$game_pid" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}

# A private server, a window manager when asked ("openbox"), and the game's window on them. A game
# that finds no display there is started once more on a new server: servers of other sandboxes on
# the machine may answer to the same display number.
open_game() {
  local size="$1" manager="$2"
  shift 2
  for _ in 1 2; do
    start_x "$size"
    [ "$manager" = openbox ] && start_openbox
    start_game "$@"
    wait_window && return 0
    echo "$label: no game window on $DISPLAY: $(grep -v ALSA "$work/game.log" | tail -1); once more on a new server"
    stop_x
  done
  fail "no game window appeared"
}

# The game is under way once its recording grows past the header, frame by frame (a window's
# frame holds its own step, some ten bytes, so 600 bytes are about 60 frames): a machine slow to
# start (a sanitizer build, a loaded CI) is waited for, not raced.
wait_recording() {
  local file="$1" header size
  size() { stat -c %s "$file" 2>/dev/null || echo 0; }
  for _ in $(seq 200); do
    [ "$(size)" -gt 0 ] && break
    sleep 0.05
  done
  header="$(size)"
  for _ in $(seq 600); do
    [ "$(size)" -ge $((header + 600)) ] && return 0
    sleep 0.05
  done
  fail "the windowed game records no frames"
}

geometry() {
  xdotool getwindowgeometry --shell "$wid" 2>/dev/null |
    awk -F= '/^X=/{x=$2} /^Y=/{y=$2} /^WIDTH=/{w=$2} /^HEIGHT=/{h=$2} END{print x "," y " " w "x" h}'
}

wait_geometry() {
  for _ in $(seq 200); do
    [ "$(geometry)" = "$1" ] && return 0
    sleep 0.05
  done
  return 1
}

screen_dump() {
  xwd -root -silent >"$1" || fail "cannot dump the screen"
}

screen_sum() {
  xwd -root -silent | md5sum
}

# A picture drawn whole after an input or a change of size, seen still: a look taken mid-frame, or
# between the input and the frame that answers it, is not the answer.
wait_screen_change() {
  local before="$1" moves="${2:-}" now last="" same=0
  for _ in $(seq 100); do
    now="$(screen_sum)"
    [ -n "$moves" ] && [ "$now" != "$before" ] && return 0
    if [ "$now" != "$before" ] && [ "$now" = "$last" ]; then
      same=$((same + 1))
      [ "$same" -ge 2 ] && return 0
    else
      same=0
    fi
    last="$now"
    sleep 0.1
  done
  return 1
}

xs_picture() { python3 "$(dirname "${BASH_SOURCE[0]}")/screen_picture.py" "$@"; }

wait_screen_shows() {
  local what="$1" want="${2:-}"
  for _ in $(seq 100); do
    screen_dump "$work/screen.xwd"
    if [ "$what" = edges ]; then
      xs_picture "$work/screen.xwd" edges && return 0
    else
      [ "$(xs_picture "$work/screen.xwd" "$what")" = "$want" ] && return 0
    fi
    sleep 0.1
  done
  return 1
}

steady_screen_shows() {
  local what="$1" now last="" same=0
  for _ in $(seq 100); do
    screen_dump "$work/screen.xwd"
    now="$(xs_picture "$work/screen.xwd" "$what")"
    if [ "$now" = "$last" ]; then
      same=$((same + 1))
      [ "$same" -ge 3 ] && break
    else
      same=0
    fi
    last="$now"
    sleep 0.1
  done
  echo "$now"
}
