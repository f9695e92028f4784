#!/bin/sh
# Documents the game must start past: a 2 MB binary configuration whose
# offset table names one 1 MiB string a million times (refused in a moment,
# not after minutes of checking), a FIFO in place of leaderboards.plist
# and of the options (neither read nor waited on: opening a FIFO for reading
# waits for a writer), a well-formed XML property list nested 200,000
# levels deep (3 MB, within the caps) as leaderboards.plist, as
# configuration.plist and, encrypted, as configuration.plist.aaa, and one
# nested half a million levels in tags named "array\0" (4 MB; the
# property-list library reads them as arrays) as leaderboards.plist and as
# configuration.plist (each refused before it is read into a tree, which ran
# the game out of stack at every launch, and set aside as damaged with its
# bytes). Each run reaches
# the main menu and quits with status 0; the test's time limit catches a run
# that stalls.
# Every failure says which check failed, with the game's log.
# Usage: hostile_documents_check.sh SKARVEL SKARVEL_ENCRYPT
set -u
skarvel=$1 encrypt=$2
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

nested() {
  awk 'BEGIN { printf "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">";
               for (i = 0; i < 200000; i++) printf "<array>";
               for (i = 0; i < 200000; i++) printf "</array>";
               print "</plist>" }'
}

# Half a million "<array\0>" in a dictionary.
nul_named() {
  awk 'BEGIN { printf "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict><key>k</key>";
               for (i = 0; i < 500000; i++) printf "<array\001>" }' | tr '\001' '\000'
}

printf 'wait-label Options 60\nscreenshot %s/menu.png\nquit 0\n' "$work" >"$work/menu.script"
for case in crafted-configuration fifos nested-leaderboards nested-configuration nested-configuration-aaa \
  nul-named-leaderboards nul-named-configuration; do
  docs="$work/$case"
  mkdir "$docs"
  name=
  case $case in
  crafted-configuration)
    crafted >"$docs/configuration.plist"
    [ "$(wc -c <"$docs/configuration.plist")" = 2097202 ] || fail "$case: the crafted file is not 2097202 bytes"
    ;;
  fifos) mkfifo "$docs/leaderboards.plist" "$docs/options.plist" || fail "$case: cannot make the FIFOs" ;;
  nested-leaderboards) name=leaderboards.plist; nested >"$docs/$name" ;;
  nested-configuration) name=configuration.plist; nested >"$docs/$name" ;;
  nested-configuration-aaa)
    name=configuration.plist.aaa
    nested >"$work/configuration.plist"
    "$encrypt" "$work/configuration.plist" >/dev/null || fail "$case: cannot encrypt the file"
    mv "$work/aaa/configuration.plist.aaa" "$docs/$name"
    ;;
  nul-named-leaderboards) name=leaderboards.plist; nul_named >"$docs/$name" ;;
  nul-named-configuration) name=configuration.plist; nul_named >"$docs/$name" ;;
  esac
  [ -n "$name" ] && size=$(wc -c <"$docs/$name")
  rm -f "$work/menu.png"
  "$skarvel" --headless --documents "$docs" --script "$work/menu.script" 2>"$work/log" ||
    fail "$case: the game did not reach the main menu and quit (status $?)"
  test -s "$work/menu.png" || fail "$case: no screenshot of the menu"
  if [ $case = crafted-configuration ]; then
    grep -q 'Plist: cannot read .*configuration.plist' "$work/log" || fail "$case: the file was not refused"
  fi
  if [ -n "$name" ]; then
    case $case in
    nul-named-*) reason="a NUL character" ;;
    *) reason="nested too deep" ;;
    esac
    grep -q "Plist: cannot read .*$name: $reason" "$work/log" || fail "$case: the file was not refused"
    [ ! -e "$docs/$name" ] || fail "$case: the file was left at its name"
    aside=$(ls "$docs" | grep "^$name\.damaged-") || fail "$case: the file was not set aside as damaged"
    [ "$(wc -c <"$docs/$aside")" = "$size" ] || fail "$case: the file set aside lost bytes"
  fi
done
