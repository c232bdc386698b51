#!/usr/bin/env bash
# The files the desktop and the system read, checked by the tools that read them: the desktop entry
# (desktop-file-validate), the AppStream data (appstreamcli), the manual pages (man's warnings), and
# the service's systemd unit (systemd-analyze verify, and its sandbox no weaker than it is now).
#
#   validate.sh BUILD_DIR     exit 0 pass, 1 fail, 77 skipped (a tool is missing)
set -uo pipefail
build="$(cd "$1" && pwd)"
for tool in desktop-file-validate appstreamcli systemd-analyze man; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "validate: skipped, $tool is not installed (scripts/install-deps installs it)"
    exit 77
  fi
done
work="$(mktemp -d "${TMPDIR:-/tmp}/br-validate.XXXXXX")"
trap 'rm -rf "$work"' EXIT
status=0
fail() {
  echo "validate: FAIL: $*"
  status=1
}

DESTDIR="$work/dest" cmake --install "$build" >"$work/install.log" 2>&1 || {
  echo "validate: FAIL: cmake --install stopped:"; cat "$work/install.log"; exit 1
}
prefix="$(sed -n 's/^CMAKE_INSTALL_PREFIX:PATH=//p' "$build/CMakeCache.txt")"
root="$work/dest$prefix"

shopt -s nullglob
desktop=("$root"/share/applications/*.desktop)
metainfo=("$root"/share/metainfo/*.metainfo.xml)
[ ${#desktop[@]} -eq 1 ] && [ ${#metainfo[@]} -eq 1 ] || fail "expected one desktop entry and one AppStream file"
for f in "${desktop[@]}"; do
  desktop-file-validate "$f" || fail "desktop-file-validate refuses ${f#"$root"/}"
  # The icon it names is installed, as a scalable picture and at the usual sizes.
  icon="$(sed -n 's/^Icon=//p' "$f")"
  for size in scalable/apps/"$icon".svg {16x16,22x22,24x24,32x32,48x48,64x64,128x128,256x256,512x512}/apps/"$icon".png; do
    [ -s "$root/share/icons/hicolor/$size" ] || fail "no icon share/icons/hicolor/$size"
  done
done
for f in "${metainfo[@]}"; do
  appstreamcli validate --no-net "$f" || fail "appstreamcli refuses ${f#"$root"/}"
done

for page in "$root"/share/man/man6/brick-rescue.6.gz "$root"/share/man/man8/brick-rescue-leaderboard.8.gz; do
  if [ ! -s "$page" ]; then
    fail "no manual page ${page#"$root"/}"
    continue
  fi
  warnings="$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null)"
  [ -z "$warnings" ] || fail "${page#"$root"/}: $warnings"
done

# The unit as installed, with its programs' paths taken into the scratch tree (the manual page is
# checked above, the unit's other references are the system's own).
unit="$root/lib/systemd/system/brick-rescue-leaderboard.service"
if [ -s "$unit" ]; then
  mkdir -p "$work/units"
  sed "s|=+$prefix/|=+$root/|; s|=$prefix/|=$root/|" "$unit" >"$work/units/brick-rescue-leaderboard.service"
  (cd "$work" && systemd-analyze verify --man=no "$work/units/brick-rescue-leaderboard.service") ||
    fail "systemd-analyze verify refuses the unit"
  # The sandbox's exposure as systemd rates it (0 none to 10 unrestricted, given here in tenths): 1.7 today.
  (cd "$work" && systemd-analyze security --offline=yes --threshold=17 "$work/units/brick-rescue-leaderboard.service" \
    >"$work/security.txt" 2>&1) || {
    fail "the unit's sandbox is weaker than it was:"
    grep -E '✗|Overall' "$work/security.txt"
  }
else
  fail "no systemd unit at ${unit#"$work/dest"}"
fi

[ "$status" -eq 0 ] && echo "validate: desktop entry, AppStream data, manual pages and unit pass their tools"
exit "$status"
