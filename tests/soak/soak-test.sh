#!/bin/sh
# Usage: soak-test.sh run|replay SOAK_TOOL SKARVEL BASE_PORT
set -eu
mode=$1 soak=$2 skarvel=$3 port=$4
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

if [ "$mode" = run ]; then
  sh "$soak" --skarvel "$skarvel" --minutes 2 --seed 20261215 --draw-every 8 --port "$port" > "$tmp/out" 2>&1 ||
    { cat "$tmp/out"; exit 1; }
  cat "$tmp/out"
  # It left the menu: more than the intro and the menu were seen.
  grep -q 'skarvel-soak: scenes, in order: IntroNode MainMenuNode [A-Za-z]' "$tmp/out" ||
    { echo "the run never left the main menu"; exit 1; }
  exit 0
fi

# The same seed twice, with no second game: the same input, the same scenes.
for run in 1 2; do
  sh "$soak" --skarvel "$skarvel" --minutes 1 --seed 4242 --draw-every 4 --no-peer --logs "$tmp/$run" > "$tmp/out$run" 2>&1 ||
    { cat "$tmp/out$run"; exit 1; }
  grep 'random-input: ' "$tmp/$run/player.log" | grep -v 'random-input: seed' > "$tmp/input$run"
done
cat "$tmp/out1"
test "$(grep -c 'random-input: scene' "$tmp/input1")" -ge 3 || { echo "too few scenes to compare"; exit 1; }
diff "$tmp/input1" "$tmp/input2" || { echo "the same seed gave another run"; exit 1; }
# And another seed, another run.
sh "$soak" --skarvel "$skarvel" --minutes 1 --seed 4243 --draw-every 4 --no-peer --logs "$tmp/3" > /dev/null 2>&1
grep 'random-input: ' "$tmp/3/player.log" | grep -v 'random-input: seed' > "$tmp/input3"
if diff -q "$tmp/input1" "$tmp/input3" > /dev/null; then echo "another seed gave the same run"; exit 1; fi
exit 0
