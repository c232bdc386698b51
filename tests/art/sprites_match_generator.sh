#!/usr/bin/env bash
# The sprites under assets/sprites are what scripts/art/all.py writes, every one of them: the
# generator runs into a scratch folder and the two trees must be the same, file for file and byte
# for byte. A sprite edited or added by hand fails here; change the generator and rerun it instead.
#
#   sprites_match_generator.sh SOURCE_DIR     exit 0 pass, 1 fail, 77 skipped (no python3)
set -uo pipefail
src="$1"
if ! command -v python3 >/dev/null 2>&1; then
  echo "sprites: skipped, python3 is not installed (scripts/install-deps installs it)"
  exit 77
fi
work="$(mktemp -d "${TMPDIR:-/tmp}/br-sprites.XXXXXX")"
trap 'rm -rf "$work"' EXIT

if ! SPRITES="$work" PYTHONDONTWRITEBYTECODE=1 python3 "$src/scripts/art/all.py" >"$work/generator.log" 2>&1; then
  echo "sprites: FAIL: scripts/art/all.py stopped:"; cat "$work/generator.log"; exit 1
fi

committed="$src/assets/sprites"
list() { (cd "$1" && find . -type f \( -name '*.svg' -o -name CATALOGUE.md \) | sort); }
status=0
while read -r f; do
  f="${f#./}"
  if [ ! -e "$work/$f" ]; then
    echo "sprites: FAIL: assets/sprites/$f is not written by scripts/art (made by hand? add it to the generator)"
    status=1
  elif ! cmp -s "$work/$f" "$committed/$f"; then
    echo "sprites: FAIL: assets/sprites/$f differs from what scripts/art writes (edited by hand, or the generator changed without a rerun):"
    diff "$work/$f" "$committed/$f" | head -8
    status=1
  fi
done < <(list "$committed")
while read -r f; do
  f="${f#./}"
  if [ ! -e "$committed/$f" ]; then
    echo "sprites: FAIL: scripts/art writes $f but assets/sprites has no such file (run python3 scripts/art/all.py)"
    status=1
  fi
done < <(list "$work")
while read -r f; do
  echo "sprites: FAIL: ${f#$src/} is an SVG outside assets/sprites, where scripts/art does not write"
  status=1
done < <(find "$src/assets" -name '*.svg' -not -path "$committed/*" | sort)
[ "$status" -eq 0 ] && echo "sprites: assets/sprites is what scripts/art writes ($(list "$work" | wc -l) files)"
exit "$status"
