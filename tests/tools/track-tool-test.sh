#!/bin/sh
# Runs skarvel-track on the track fixtures; one case per call.
# Usage: track-tool-test.sh CASE TRACK_TOOL ENCRYPT_TOOL DATA_DIR
set -eu
case_name=$1 tool=$2 encrypt=$3 data=$4
cd "$data/tracks"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

case $case_name in
dump-empty)
  # The figures of a track with no script: the two platforms alone.
  : > "$tmp/empty"
  "$tool" dump "$tmp/empty" > "$tmp/out"
  diff -u empty.dump "$tmp/out"
  ;;
points)
  # One CSV row per vertex, the header first; the first is the start
  # platform's first vertex.
  "$tool" points signs > "$tmp/out"
  test "$(head -n 1 "$tmp/out")" = "index,x,y,type"
  test "$(sed -n 2p "$tmp/out")" = "0,0.000,55000.000,0"
  test "$(sed -n 3p "$tmp/out")" = "1,0.000,30000.000,0"
  test "$(wc -l < "$tmp/out")" -eq "$(( $("$tool" dump signs | sed -n 's/^vertices: //p') + 1 ))"
  ;;
encrypted)
  # A track encrypted by the file store dumps as its plain text does, and the
  # generator writes the encrypted copies of the documents folder's tracks.
  cp signs "$tmp/2_5"
  printf '<plist version="1.0"><dict/></plist>\n' > "$tmp/configuration.plist"
  "$tool" encrypt --documents "$tmp" > "$tmp/written"
  test "$(wc -l < "$tmp/written")" -eq 2
  test -f "$tmp/aaa/2_5.aaa" && test -f "$tmp/aaa/configuration.plist.aaa"
  "$tool" dump --encrypted "$tmp/aaa/2_5.aaa" > "$tmp/from-encrypted"
  "$tool" dump "$tmp/2_5" > "$tmp/from-plain"
  diff -u "$tmp/from-plain" "$tmp/from-encrypted"
  # The tool that ships encrypted fixtures makes the same container.
  cp signs "$tmp/signs"
  "$encrypt" "$tmp/signs" > /dev/null
  "$tool" dump --encrypted "$tmp/aaa/signs.aaa" | grep -q '^signs: 3$'
  # Plain text is no encrypted file.
  if "$tool" dump --encrypted signs > /dev/null 2>&1; then exit 1; fi
  ;;
check-good)
  "$tool" check --bundle bundle check/1_4
  ;;
check-bad)
  # Every breach as file:line: message, and exit status 1.
  status=0
  "$tool" check --bundle bundle check/0_1 check/3_0 > "$tmp/out" 2> /dev/null || status=$?
  test $status -eq 1
  diff -u check/expected_breaches "$tmp/out"
  ;;
check-deep-config)
  # A configuration nested 200,000 levels deep (within the game's 4 MiB cap),
  # or half a million levels in tags named "array\0" (which the property-list
  # library reads as arrays), is refused with the reader's reason and status
  # 2, and no track checked.
  awk 'BEGIN { printf "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">";
               for (i = 0; i < 200000; i++) printf "<array>";
               for (i = 0; i < 200000; i++) printf "</array>";
               print "</plist>" }' > "$tmp/deep.plist"
  awk 'BEGIN { printf "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict><key>k</key>";
               for (i = 0; i < 500000; i++) printf "<array\001>" }' | tr '\001' '\000' > "$tmp/nul.plist"
  refused() {
    status=0
    "$tool" check --bundle bundle --config "$1" check/1_4 > "$tmp/out" 2> "$tmp/err" || status=$?
    test $status -eq 2 || { echo "$1: status $status" >&2; cat "$tmp/err" >&2; exit 1; }
    grep -q "Plist: cannot read $1: $2" "$tmp/err"
    grep -q "skarvel-track: cannot read the configuration $1; no track checked" "$tmp/err"
    test ! -s "$tmp/out"
  }
  refused "$tmp/deep.plist" "nested too deep"
  refused "$tmp/nul.plist" "a NUL character"
  ;;
*)
  echo "unknown case $case_name" >&2
  exit 2
  ;;
esac
