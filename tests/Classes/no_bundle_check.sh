#!/bin/sh
# A game that has no bundle does not start: with an empty --bundle folder,
# and as a copy of the executable with no assets beside it (nor an installed
# share/skarvel/assets), it names the folders it looked in and exits with 1,
# before any window opens.
# Usage: no_bundle_check.sh SKARVEL
set -u
skarvel=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

fail() {
  echo "no_bundle_check: $1" >&2
  [ -f "$tmp/log" ] && sed 's/^/  log: /' "$tmp/log" >&2
  exit 1
}

# expect_no_bundle WHAT FOLDERS COMMAND...: status 1 and the one line.
expect_no_bundle() {
  what=$1 folders=$2
  shift 2
  "$@" >"$tmp/log" 2>&1
  status=$?
  [ $status -eq 1 ] || fail "$what: exit status $status, not 1"
  grep -qF "skarvel: cannot start: no bundle (a folder with configuration.plist) in $folders; give --bundle DIR" "$tmp/log" ||
    fail "$what: no line naming $folders"
}

mkdir "$tmp/empty" "$tmp/docs"
expect_no_bundle "an empty --bundle folder" "$tmp/empty" \
  env -u SKARVEL_BUNDLE "$skarvel" --headless --bundle "$tmp/empty" --documents "$tmp/docs" --frames 5

mkdir -p "$tmp/copy/bin"
cp "$skarvel" "$tmp/copy/bin/skarvel"
expect_no_bundle "a copy without assets" "$tmp/copy/bin/assets, $tmp/copy/share/skarvel/assets" \
  env -u SKARVEL_BUNDLE "$tmp/copy/bin/skarvel" --headless --documents "$tmp/docs" --frames 5
