#!/bin/sh
# The ride and track tools find the bundle as the game does when no --bundle
# is given: copied into a build folder's layout (tools/ one below the game's
# assets/) and started from elsewhere, they ride and check the shipped track;
# with no bundle anywhere they say where they looked, in one line, and exit 2.
# Usage: tool-bundle-test.sh RIDE_TOOL TRACK_TOOL ASSETS_DIR
set -eu
ride=$1 track=$2 assets=$3
unset SKARVEL_BUNDLE
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/build/tools" "$tmp/bare/tools" "$tmp/elsewhere" "$tmp/docs"
ln -s "$assets" "$tmp/build/assets"
for t in "$ride" "$track"; do
  for layout in build bare; do
    ln "$t" "$tmp/$layout/tools/" 2>/dev/null || cp "$t" "$tmp/$layout/tools/"
  done
done
cd "$tmp/elsewhere"

fail() { echo "tool-bundle-test: $*" >&2; exit 1; }

# With the bundle beside the game.
"$tmp/build/tools/skarvel-track" check "$assets/0_0" 2> "$tmp/check.err" || fail "check: $(cat "$tmp/check.err")"
grep -q '1 track checked, 0 breaches' "$tmp/check.err" || fail "check said: $(cat "$tmp/check.err")"
status=0
"$tmp/build/tools/skarvel-ride" --track 0_0 --frames 20 --documents "$tmp/docs" > "$tmp/ride.out" 2> "$tmp/ride.err" || status=$?
[ $status -le 1 ] || fail "ride exited $status: $(tail -n 5 "$tmp/ride.err")"
grep -q '^0_0: ' "$tmp/ride.out" || fail "ride printed no race line: $(cat "$tmp/ride.out")"
grep -q 'no race' "$tmp/ride.out" && fail "ride had no race"

# With no bundle: status 2 and one line naming the folders tried.
for cmd in "skarvel-track check $assets/0_0" "skarvel-ride --track 0_0 --frames 20 --documents $tmp/docs"; do
  status=0
  # shellcheck disable=SC2086
  "$tmp/bare/tools/"$cmd > "$tmp/bare.out" 2> "$tmp/bare.err" || status=$?
  [ $status -eq 2 ] || fail "$cmd without a bundle exited $status: $(tail -n 5 "$tmp/bare.err")"
  [ "$(wc -l < "$tmp/bare.err")" -eq 1 ] || fail "$cmd without a bundle said: $(cat "$tmp/bare.err")"
  grep -q "$tmp/bare/tools/assets.*$tmp/bare/assets" "$tmp/bare.err" || fail "$cmd named: $(cat "$tmp/bare.err")"
done
