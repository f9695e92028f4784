#!/bin/sh
# Rides the test track as both rivals and checks each recording: whole
# 60-byte records, stamps that never go back, and a last stamp equal to the
# reported finish time.
#   rival-recordings-test.sh SKARVEL_RIDE TEST_DATA ASSETS
set -eu
ride="$1" data="$2" assets="$3"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/docs" "$work/out"
cp "$data/ride/0_0" "$work/docs/0_0"
for pair in "0 steady" "1 fast"; do
  set -- $pair
  "$ride" --track 0_0 --bundle "$assets" --documents "$work/docs" --style "$2" --rival "$1" \
    --rivals-out "$work/out" --report "$work/report_$1" >/dev/null
  cat "$work/report_$1"
  python3 - "$work/out/computer_$1_0_0" "$work/report_$1" <<'PY'
import re, struct, sys
data = open(sys.argv[1], "rb").read()
report = open(sys.argv[2]).read()
assert data and len(data) % 60 == 0, "not whole records: %d bytes" % len(data)
stamps = [struct.unpack_from("<f", data, i + 48)[0] for i in range(0, len(data), 60)]
assert all(b >= a for a, b in zip(stamps, stamps[1:])), "a stamp goes back"
finish = float(re.search(r"finished in ([0-9.]+) s", report).group(1))
assert abs(stamps[-1] - finish) < 0.006, "last stamp %f, finish %f" % (stamps[-1], finish)
assert stamps.count(stamps[-1]) > 500, "the roll-out after the finish is missing"
print("%s: %d records, last stamp %.3f" % (sys.argv[1].rsplit("/", 1)[1], len(stamps), stamps[-1]))
PY
done
