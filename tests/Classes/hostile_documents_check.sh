#!/bin/sh
# Documents the game must start past: a 2 MB binary configuration whose
# offset table names one 1 MiB string a million times (refused in a moment,
# not after minutes of checking), and a FIFO in place of leaderboards.plist
# and of the options (neither read nor waited on: opening a FIFO for reading
# waits for a writer). Each run reaches the main menu and quits with status
# 0; the test's time limit catches a run that stalls.
# Every failure says which check failed, with the game's log.
# Usage: hostile_documents_check.sh SKARVEL
set -u
skarvel=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() {
  echo "hostile_documents_check: $1" >&2
  [ -f "$work/log" ] && sed 's/^/  log: /' "$work/log" >&2
  exit 1
}

# "bplist00", a string marker with an 8-byte length of 0x100000, the
# letters, a million one-byte offsets of 8 (the string's), and the trailer:
# offset and reference size 1, 0x100000 objects, top object 0, the table at
# 8 + 10 + 0x100000 = 0x100012.
crafted() {
  printf 'bplist00\137\023\0\0\0\0\0\020\0\0'
  head -c 1048576 /dev/zero | tr '\0' a
  head -c 1048576 /dev/zero | tr '\0' '\010'
  printf '\0\0\0\0\0\0\001\001\0\0\0\0\0\020\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\020\0\022'
}

printf 'wait-label Options 60\nscreenshot %s/menu.png\nquit 0\n' "$work" >"$work/menu.script"
for case in crafted-configuration fifos; do
  docs="$work/$case"
  mkdir "$docs"
  if [ $case = crafted-configuration ]; then
    crafted >"$docs/configuration.plist"
    [ "$(wc -c <"$docs/configuration.plist")" = 2097202 ] || fail "$case: the crafted file is not 2097202 bytes"
  else
    mkfifo "$docs/leaderboards.plist" "$docs/options.plist" || fail "$case: cannot make the FIFOs"
  fi
  rm -f "$work/menu.png"
  "$skarvel" --headless --documents "$docs" --script "$work/menu.script" 2>"$work/log" ||
    fail "$case: the game did not reach the main menu and quit (status $?)"
  test -s "$work/menu.png" || fail "$case: no screenshot of the menu"
  if [ $case = crafted-configuration ]; then
    grep -q 'Plist: cannot read .*configuration.plist' "$work/log" || fail "$case: the file was not refused"
  fi
done
