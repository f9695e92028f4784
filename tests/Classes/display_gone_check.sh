#!/bin/sh
# The display the game's window is on goes away (the X server ends) while a
# scripted game sits in the two-player lobby: the X library ends the process
# with exit(1), and nothing of the game may fault on the way out (the static
# destructors run while its threads, the script runner and the lobby's
# session among them, are still there).
# Usage: display_gone_check.sh SKARVEL
set -eu
skarvel=$1
tmp=$(mktemp -d)
xvfb=
trap '[ -z "$xvfb" ] || kill "$xvfb" 2>/dev/null; rm -rf "$tmp"' EXIT
mkdir "$tmp/docs"

# A display of our own, whichever number is free.
for n in $(seq 90 140); do
  [ -e "/tmp/.X$n-lock" ] && continue
  Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp > /dev/null 2>&1 &
  xvfb=$!
  i=0
  while [ ! -e "/tmp/.X11-unix/X$n" ] && kill -0 "$xvfb" 2>/dev/null && [ $i -lt 100 ]; do
    sleep 0.1; i=$((i + 1))
  done
  if [ -e "/tmp/.X11-unix/X$n" ]; then display=":$n"; break; fi
  xvfb=
done
[ -n "$xvfb" ] || { echo "no display could be started"; exit 1; }

cat > "$tmp/script" <<SCRIPT
wait-label "Two Players" 120
tap-label "Two Players"
wait-label "Any Racers Near You?" 60
screenshot $tmp/lobby.png
wait 600
SCRIPT
env -u SDL_VIDEODRIVER DISPLAY="$display" SKARVEL_PEER_PORT=47400 SKARVEL_PEER_LAN=0 \
  "$skarvel" --documents "$tmp/docs" --script "$tmp/script" > "$tmp/log" 2>&1 &
game=$!
i=0
until [ -e "$tmp/lobby.png" ]; do
  kill -0 "$game" 2>/dev/null || { cat "$tmp/log"; echo "the game ended before its lobby showed"; exit 1; }
  i=$((i + 1)); [ $i -lt 1800 ] || { kill "$game"; echo "the lobby never showed"; exit 1; }
  sleep 0.1
done
kill "$xvfb"
wait "$xvfb" 2>/dev/null || true
xvfb=
status=0
wait "$game" || status=$?
grep -v '^ALSA lib\|^AL lib' "$tmp/log" || true
# 1 is the X library's own exit; a signal (a fault, an abort) or a sanitizer's
# report ends it otherwise.
[ "$status" -eq 1 ] || { echo "the game ended with $status, not the X library's 1"; exit 1; }
if grep -q 'Sanitizer\|free()\|terminate called' "$tmp/log"; then
  echo "the game faulted on its way out"
  exit 1
fi
echo "the game ended with the display, cleanly"
