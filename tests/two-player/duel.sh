#!/bin/sh
# Two headless games race each other over loopback (in "lan", over a LAN), each with its own
# documents folder: "Ada" asks "Bo" from the lobby, Bo accepts, picks the
# track as host and both ride it with the autopilot. In "paused" only Ada
# rides: once she has finished, Bo, still at the start, pauses, continues and
# leaves; her finish menu stays. "lan" is "shipped" with each game on a
# machine of its own on a LAN, LAN play on: two network namespaces joined by
# a veth pair (root only; exits 77 otherwise), where each game takes the
# same first port of the discovery range.
# Usage: duel.sh shipped|custom|lost|paused|lan SKARVEL ENCRYPT_TOOL BASE_PORT SHORT_TRACK
set -eu
mode=$1 skarvel=$2 encrypt=$3 port=$4 short_track=$5
tmp=$(mktemp -d)
machines=
cleanup() {
  for ns in $machines; do ip netns del "$ns" 2>/dev/null || true; done
  rm -rf "$tmp"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP
mkdir "$tmp/ada" "$tmp/bo"
export SKARVEL_PEER_PORT="$port" SKARVEL_PEER_LAN=0 SKARVEL_STRICT_CONFIG=1
# How each game is started: on this machine, or on its own one.
on_ada= on_bo=
if [ "$mode" = lan ]; then
  [ "$(id -u)" -eq 0 ] || { echo "duel (lan): making network namespaces needs root" >&2; exit 77; }
  ada_ns=skarvel-duel-$$-a bo_ns=skarvel-duel-$$-b
  for ns in $ada_ns $bo_ns; do ip netns add "$ns"; machines="$machines $ns"; done
  ip -n "$ada_ns" link add lan0 type veth peer name lan0 netns "$bo_ns"
  ip -n "$ada_ns" addr add 10.231.7.1/24 brd + dev lan0
  ip -n "$bo_ns" addr add 10.231.7.2/24 brd + dev lan0
  for ns in $ada_ns $bo_ns; do ip -n "$ns" link set lan0 up; ip -n "$ns" link set lo up; done
  # Each game ends by itself before the test's time-out, so that the
  # machines are always removed.
  on_ada="timeout 270 ip netns exec $ada_ns" on_bo="timeout 270 ip netns exec $bo_ns"
  SKARVEL_PEER_LAN=1
fi

# Each headless game's clock runs as fast as it draws, while what the other
# game does (and a quiet peer's expiry) takes wall time: a wait for the other
# is long in game time, and the test's own time-out bounds it. Nothing here
# waits a fixed wall time for the other game: on a loaded machine either may
# take many times longer than alone.

# Ada: the joiner.
cat > "$tmp/ada.script" <<SCRIPT
wait-label "Two Players" 30
tap-label "Two Players"
wait-label "Select Challenger" 36000
tap-row "Bo"
tap-label "Race"
wait-label "Connecting..." 5
wait-label "is choosing the track." 36000
autopilot on
SCRIPT

# Bo: the host. In "custom" he answers three seconds late, while Ada's clock
# runs ahead (she draws one frame in 32): her game passes her ten seconds of
# waiting before his answer comes, which still connects, since how long she
# waits is wall time, not her game time. His delay is wall time too: four
# seconds of his game took longer than her ten wall seconds on a loaded
# machine, and her challenge expired before he answered.
# Both draw one frame in eight otherwise: drawing is most of a headless
# frame's work, and what is checked here is what the games send and do, not
# what they draw; with every frame drawn, a duel on a loaded machine took
# longer than the test's time-out.
answer=
ada_options='--draw-every 8'
if [ "$mode" = custom ]; then
  answer='wait 3 wall'
  ada_options='--draw-every 32'
fi
# Location 1 is the panel shown first; the custom tracks are
# the fourth panel, three pages to the left.
cat > "$tmp/bo.script" <<SCRIPT
wait-label "Two Players" 30
tap-label "Two Players"
wait-label "Race \"Ada\"?" 36000
$answer
tap-label "Yes"
wait-label "Select Location" 20
wait 1
SCRIPT
if [ "$mode" = custom ]; then
  # Custom slot 0: a short track (what is sent matters here, not how long
  # it is to ride), encrypted as the track builder would store it.
  cp "$short_track" "$tmp/bo/3_0"
  "$encrypt" "$tmp/bo/3_0" > /dev/null
  rm "$tmp/bo/3_0"
  for _ in 1 2 3; do
    echo 'drag 400 160 80 160 0.3' >> "$tmp/bo.script"
    echo 'wait 1.5' >> "$tmp/bo.script"
  done
fi
cat >> "$tmp/bo.script" <<SCRIPT
drag 240 160 240 160 0.1
wait-label "1" 20
wait 1
tap-label "1"
wait-label "Waiting for your challenger" 20
wait 0.2
screenshot $tmp/bo-waiting.png
SCRIPT
if [ "$mode" != paused ]; then echo 'autopilot on' >> "$tmp/bo.script"; fi

if [ "$mode" = paused ]; then
  # Her finish menu (a joiner on a shipped track keeps "Save Ghost") is
  # there after his pause and continue, which came before he left.
  cat >> "$tmp/ada.script" <<SCRIPT
wait-label "Save Ghost" 600
autopilot off
expect-log "two-player: the challenger Bo disconnected" 36000
wait 1
wait-label "Save Ghost" 1
SCRIPT
  cat >> "$tmp/bo.script" <<SCRIPT
wait-label "Ada" 600
hold-pad pauseButton
release-pad pauseButton
wait-label "Continue" 5
tap-label "Continue"
wait 2
SCRIPT
elif [ "$mode" = lost ]; then
  echo 'wait 3600' >> "$tmp/ada.script"
  echo 'expect-log "two-player: the challenger Ada disconnected" 36000' >> "$tmp/bo.script"
  echo 'wait 2' >> "$tmp/bo.script"
else
  # Both: the board lists the other's time, then (so the other hears of it)
  # one's own finish, then quit.
  # Ada's game seconds pass many times faster than Bo's in "custom": her
  # waits are long in game time (the test's own time-out bounds them).
  if [ "$mode" = custom ]; then ada_wait=36000; else ada_wait=600; fi
  printf 'wait-label "Bo" %s\nwait-label "Ada" %s\nwait 2\n' "$ada_wait" "$ada_wait" >> "$tmp/ada.script"
  printf 'wait-label "Ada" 600\nwait-label "Bo" 600\nwait 2\n' >> "$tmp/bo.script"
fi
echo 'quit 0' >> "$tmp/ada.script"
echo 'quit 0' >> "$tmp/bo.script"

SKARVEL_PLAYER_NAME=Ada $on_ada "$skarvel" --headless $ada_options --documents "$tmp/ada" --script "$tmp/ada.script" \
  > "$tmp/ada.log" 2>&1 &
ada=$!
SKARVEL_PLAYER_NAME=Bo $on_bo "$skarvel" --headless --draw-every 8 --documents "$tmp/bo" --script "$tmp/bo.script" \
  > "$tmp/bo.log" 2>&1 &
bo=$!

fail() {
  echo "duel ($mode): $1" >&2
  for who in ada bo; do echo "---- $who"; tail -n 40 "$tmp/$who.log"; done >&2
  kill "$ada" "$bo" 2>/dev/null || true
  exit 1
}

if [ "$mode" = lost ]; then
  # Once Ada's race is under way, she is gone without a word. However long
  # that takes (the test's own time-out bounds it), while both still run.
  until grep -q 'two-player: the start lights begin' "$tmp/ada.log" 2>/dev/null; do
    kill -0 "$ada" 2>/dev/null && kill -0 "$bo" 2>/dev/null || fail "a game ended before the joiner's race began"
    sleep 0.1
  done
  sleep 5
  kill -9 "$ada"
  wait "$ada" 2>/dev/null || true
  wait "$bo" || fail "the host ended with status $?"
  grep -q 'ERROR: AddressSanitizer\|runtime error:' "$tmp/bo.log" && fail "a sanitizer report on the host"
  exit 0
fi

wait "$ada" || fail "Ada ended with status $?"
wait "$bo" || fail "Bo ended with status $?"
# The host's screenshot shows the waiting panel's colour across the screen.
test -s "$tmp/bo-waiting.png" || fail "no screenshot of the waiting panel"
if [ "$mode" = custom ]; then
  grep -q 'File:tmp_0 written to aaa' "$tmp/ada.log" || fail "the joiner did not store the host's track"
fi
exit 0
