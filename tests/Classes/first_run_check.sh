#!/bin/sh
# The start-up end to end: on a fresh documents folder, 30 headless frames
# leave options.plist as the bundle's, prog decrypting to an empty dictionary
# and stats.plist with its starting values, and the run closes its audio
# device; a second run keeps all three files.
# Every failure says which check failed, with the game's log.
# Usage: first_run_check.sh SKARVEL ASSETS KEY_HEX
set -u
skarvel=$1 assets=$2 key=$3
docs=$(mktemp -d)
trap 'rm -rf "$docs"' EXIT
iv=00000000000000000000000000000000

fail() {
  echo "first_run_check: $1" >&2
  [ -f "$docs/log" ] && sed 's/^/  log: /' "$docs/log" >&2
  exit 1
}

SKARVEL_STRICT_CONFIG=1 "$skarvel" --headless --documents "$docs" --frames 30 --screenshot "$docs/s.png" 2>"$docs/log" ||
  fail "the first launch exited with status $?"
if grep 'configuration: missing' "$docs/log"; then fail "the shipped configuration lacks a key"; fi
if grep 'device not closed' "$docs/log"; then fail "the audio device was left open at exit"; fi
cmp "$docs/options.plist" "$assets/options.plist" || fail "options.plist is not the bundle's"
openssl enc -d -aes-256-cbc -K "$key" -iv $iv -in "$docs/prog" | tr -d ' \t\n' | grep -q '<dict/>' ||
  fail "prog does not decrypt to an empty dictionary"
tr -d ' \t\n' <"$docs/stats.plist" |
  grep -q '<key>completeTrackCount</key><integer>0</integer><key>failedTrackCount</key><integer>0</integer><key>reviewedVersionString</key><string>0</string>' ||
  fail "stats.plist does not hold the starting values"
test -s "$docs/s.png" || fail "no screenshot"

mkdir "$docs/first"
cp "$docs/options.plist" "$docs/prog" "$docs/stats.plist" "$docs/first/"
"$skarvel" --headless --documents "$docs" --frames 30 2>"$docs/log" || fail "the second launch exited with status $?"
for f in options.plist prog stats.plist; do cmp "$docs/$f" "$docs/first/$f" || fail "the second launch changed $f"; done
