#!/bin/sh
# A documents folder configuration the game cannot live with (every integer
# of the shipped one -1; an empty dictionary) is refused with one line at
# start, and the game reaches the main menu on the bundle's configuration.
# Every failure says which check failed, with the game's log.
# Usage: override_check.sh SKARVEL ASSETS
set -u
skarvel=$1 assets=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() {
  echo "override_check: $1" >&2
  [ -f "$work/log" ] && sed 's/^/  log: /' "$work/log" >&2
  exit 1
}

printf 'wait-label Options 30\nscreenshot %s/menu.png\nquit 0\n' "$work" >"$work/menu.script"
for case in minus-ones empty; do
  docs="$work/$case"
  mkdir "$docs"
  if [ $case = minus-ones ]; then
    sed 's|<integer>[^<]*</integer>|<integer>-1</integer>|g' "$assets/configuration.plist" >"$docs/configuration.plist"
    why='(LevelGround/kCpSpaceStepCount: -1 is outside 0 to 20)'
  else
    printf '<plist version="1.0"><dict/></plist>\n' >"$docs/configuration.plist"
    why='(it has no section General)'
  fi
  rm -f "$work/menu.png"
  "$skarvel" --headless --documents "$docs" --script "$work/menu.script" 2>"$work/log" ||
    fail "$case: the game did not reach the main menu (status $?)"
  test -s "$work/menu.png" || fail "$case: no screenshot of the menu"
  [ "$(grep -c '^configuration:' "$work/log")" = 1 ] || fail "$case: not one configuration line"
  grep -qF "configuration: the documents folder's configuration.plist is not used $why; the bundle's is" "$work/log" ||
    fail "$case: the line does not say what was refused"
done
