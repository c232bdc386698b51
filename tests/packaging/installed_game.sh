#!/usr/bin/env bash
# The game as `cmake --install` lays it out, under a DESTDIR, then moved elsewhere whole: started from
# an empty folder with a fresh home and nothing of the environment, it plays on the data installed
# beside it (not on the source tree it was built from), writes only to its home, replays what a build
# of the same sources recorded, and still takes another scenes folder from --scenes-dir.
#
#   installed_game.sh BUILD_DIR SOURCE_DIR     exit 0 pass, 1 fail
set -uo pipefail
build="$(cd "$1" && pwd)"
src="$(cd "$2" && pwd)"
work="$(mktemp -d "${TMPDIR:-/tmp}/br-installed.XXXXXX")"
trap 'rm -rf "$work"' EXIT
status=0
fail() {
  echo "installed game: FAIL: $*"
  status=1
}

if ! DESTDIR="$work/dest" cmake --install "$build" --prefix /opt/brick-rescue --component game >"$work/install.log" 2>&1; then
  echo "installed game: FAIL: cmake --install stopped:"; cat "$work/install.log"; exit 1
fi
# A prefix moved after the install (a relocated tree, an unpacked archive) finds its data all the same.
mv "$work/dest/opt/brick-rescue" "$work/moved"
prefix="$work/moved"
game="$prefix/bin/brick-rescue"
data="$prefix/share/brick-rescue"
for f in "$game" "$data/scenes/OpeningScene.json" "$data/assets/config/default.json" "$data/assets/sprites/ball.svg"; do
  [ -e "$f" ] || fail "${f#"$work"/} was not installed"
done

mkdir -p "$work/elsewhere" "$work/home"
# No environment but a home and a path (and a sanitizer build's options, as the tests run it).
bare_env=(env -i PATH=/usr/bin:/bin)
for name in ASAN_OPTIONS UBSAN_OPTIONS TSAN_OPTIONS; do
  [ -n "${!name:-}" ] && bare_env+=("$name=${!name}")
done
# The installed game from a folder that holds nothing of it.
installed() { (cd "$work/elsewhere" && "${bare_env[@]}" HOME="$work/home" "$game" "$@"); }

report="$(installed --headless --scene GameScene --autoplay --seed 23 --frames 900 --report --screenshot shot.png \
  2>"$work/run.err")" || fail "the installed game's autoplay run failed: $(tail -3 "$work/run.err")"
case "$report" in
  *'"frames":900'*'"scene":"GameScene"'*) ;;
  *) fail "the run's report is not the run asked for: $report" ;;
esac
# A whole picture of the field: a PNG at the headless size (1080 x 1920), not a blank one.
if ! python3 - "$work/elsewhere/shot.png" <<'EOF'; then
import struct, sys, zlib
data = open(sys.argv[1], "rb").read()
assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
w, h = struct.unpack(">II", data[16:24])
assert (w, h) == (1080, 1920), f"{w} x {h}"
# Enough compressed picture data for a drawn field (a blank frame packs into a few kilobytes).
size = sum(struct.unpack(">I", data[i - 4:i])[0] for i in range(8, len(data)) if data[i:i + 4] == b"IDAT")
assert size > 50_000, f"only {size} bytes of picture"
EOF
  fail "the screenshot is not a picture of the game"
fi
[ -s "$work/home/.local/share/brick-rescue/prefs.json" ] || fail "no preferences in the fresh home's data folder"
left="$(cd "$work/elsewhere" && ls -A | grep -v '^shot.png$')"
[ -z "$left" ] && [ ! -e "$prefix/share/brick-rescue/prefs.json" ] || fail "the game wrote outside its home: $left"

# What the build recorded, the installed game replays to the same figures: the same data, file for file.
rec="$work/run.brrec"
(cd "$work" && "${bare_env[@]}" HOME="$work/build-home" "$build/brick-rescue" --headless --scene GameScene \
  --autoplay --seed 31 --frames 1200 --record "$rec" --report >"$work/recorded.json" 2>"$work/record.err") ||
  fail "the build's game could not record: $(tail -3 "$work/record.err")"
installed --headless --replay "$rec" --report >"$work/replayed.json" 2>"$work/replay.err" ||
  fail "the installed game refused the build's recording: $(tail -3 "$work/replay.err")"
python3 - "$work/recorded.json" "$work/replayed.json" <<'EOF' || fail "the replay's figures differ from the recording's"
import json, sys
a, b = (json.loads(open(p).read().strip().splitlines()[-1]) for p in sys.argv[1:])
for k in ("wall_seconds", "first_frame_at", "replay"):
    a.pop(k, None); b.pop(k, None)
if a != b:
    print("recorded:", a); print("replayed:", b); sys.exit(1)
EOF

# The installed scenes are the ones read: without the opening scene the game stops, naming the
# installed file; --scenes-dir still plays another folder's.
mv "$data/scenes/OpeningScene.json" "$work/OpeningScene.json"
if installed --headless --frames 5 >/dev/null 2>"$work/missing.err"; then
  fail "the game started without its installed opening scene (it read another copy)"
elif ! grep -q "$data/scenes/OpeningScene.json" "$work/missing.err"; then
  fail "the missing scene was not named by its installed path: $(cat "$work/missing.err")"
fi
installed --headless --frames 5 --scenes-dir "$src/scenes" --report >"$work/override.json" 2>"$work/override.err" ||
  fail "--scenes-dir did not override the installed scenes: $(tail -3 "$work/override.err")"

[ "$status" -eq 0 ] && echo "installed game: the installed tree plays from anywhere on its own data"
exit "$status"
