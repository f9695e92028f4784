#!/bin/sh
# The start-up end to end: on a fresh documents folder, 30 headless frames
# leave options.plist as the bundle's, prog decrypting to an empty dictionary
# and stats.plist with its starting values; a second run keeps all three.
# Usage: first_run_check.sh SKARVEL ASSETS KEY_HEX
set -eu
skarvel=$1 assets=$2 key=$3
docs=$(mktemp -d)
trap 'rm -rf "$docs"' EXIT
iv=00000000000000000000000000000000

SKARVEL_STRICT_CONFIG=1 "$skarvel" --headless --documents "$docs" --frames 30 --screenshot "$docs/s.png" 2>"$docs/log"
if grep 'configuration: missing' "$docs/log"; then exit 1; fi
cmp "$docs/options.plist" "$assets/options.plist"
openssl enc -d -aes-256-cbc -K "$key" -iv $iv -in "$docs/prog" | tr -d ' \t\n' | grep -q '<dict/>'
tr -d ' \t\n' <"$docs/stats.plist" |
  grep -q '<key>completeTrackCount</key><integer>0</integer><key>failedTrackCount</key><integer>0</integer><key>reviewedVersionString</key><string>0</string>'
test -s "$docs/s.png"

mkdir "$docs/first"
cp "$docs/options.plist" "$docs/prog" "$docs/stats.plist" "$docs/first/"
"$skarvel" --headless --documents "$docs" --frames 30 2>/dev/null
for f in options.plist prog stats.plist; do cmp "$docs/$f" "$docs/first/$f"; done
