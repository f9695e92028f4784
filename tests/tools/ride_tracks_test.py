#!/usr/bin/env python3
"""The ride figures' checker refuses a table that breaks the difficulty ramp:
a good ramp passes, and each broken twin of it below fails with its
message. The ride tool's report lines read back as the figures they say."""

import copy
import os
import sys

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
import ride_tracks  # noqa: E402


def figures(time, air=2.0, spin=2.0, corrections=1, outcome="finished"):
    return {"time": time, "air": air, "spin": spin, "corrections": corrections, "outcome": outcome}


def good_ramp():
    """Thirty tracks whose steady time climbs 4 s a track and 10 s a
    location, everything else alike."""
    rows = {}
    for t in range(3):
        for level in range(10):
            time = 35 + 10 * t + 4 * level
            rows["%d_%d" % (t, level)] = {s: figures(time) for s in ride_tracks.STYLES}
    return rows


def broken(change):
    rows = good_ramp()
    change(rows)
    return rows


def setf(track, style, **values):
    return lambda rows: rows[track][style].update(values)


BAD = [
    # (what, the table, words the message must hold)
    ("a dip within a location", broken(setf("1_5", "steady", time=50.0)), "1_5 scores"),
    ("steady falls", broken(setf("2_3", "steady", outcome="fell")), "2_3: the steady autopilot does not finish"),
    ("fast gets stuck", broken(setf("0_8", "fast", outcome="stuck")), "0_8: the fast autopilot does not finish"),
    ("Snow Peak starts below Red Canyon", broken(setf("2_0", "steady", time=40.0)), "Snow Peak after Red Canyon"),
    # Snow Peak's first track above Red Canyon's, but its ramp much flatter
    ("Snow Peak easier on average", broken(lambda rows: [rows[n]["steady"].update(time=46 + 0.5 * int(n[2]))
                                                         for n in rows if n[0] == "2"]),
     "Snow Peak's tracks score"),
    ("the first track too long", broken(setf("0_0", "steady", time=50.0)), "0_0: the first track takes"),
    ("the first track asks no lean", broken(setf("0_0", "late", corrections=0)), "never asks for a lean"),
    ("a race too long", broken(lambda rows: [rows[n]["steady"].update(time=rows[n]["steady"]["time"] + 60)
                                             for n in rows if n[0] == "2"]), "outside 30-120 s"),
    ("a track missing", broken(lambda rows: rows.pop("1_9")), "no figures for 1_9"),
]

REPORT = """physics banner line
0_1: finished in 41.50 s race time, 2610 frames at 60 fps, largest spin 3.20 rad/s, 300 frames (5.00 s) with both \
wheels in the air, 0 rider contacts, 4 lean corrections
1_2: crashed after 12.25 s race time, 915 frames at 60 fps, largest spin 9.10 rad/s, 120 frames (2.00 s) with both \
wheels in the air, 1 rider contacts, 7 lean corrections; the bike at (+20000, -300) from the start, 15 % of the way to \
the finish; rider thrown, torso at (+40, -20) from the bike; try-again shown
2_0: did not finish in 295.42 s race time, 18000 frames at 60 fps, largest spin 2.00 rad/s, 0 frames (0.00 s) with \
both wheels in the air, 0 rider contacts, 0 lean corrections; the bike at (+500, +10) from the start, 1 % of the way \
to the finish
"""


def main():
    failures = 0
    problems = ride_tracks.ramp_problems(good_ramp())
    if problems:
        print("FAIL the good ramp: %s" % problems)
        failures += 1
    for what, rows, words in BAD:
        problems = ride_tracks.ramp_problems(rows)
        if not any(words in p for p in problems):
            print("FAIL %s: expected \"%s\", got %s" % (what, words, problems))
            failures += 1
    # a fall counts against the score
    fell = copy.deepcopy(good_ramp())
    fell["0_4"]["late"]["outcome"] = "fell"
    if not ride_tracks.score(fell["0_4"]) > ride_tracks.score(good_ramp()["0_4"]) + 3:
        print("FAIL a fall does not raise the score")
        failures += 1
    got = ride_tracks.parse_report(REPORT)
    expected = {"0_1": figures(41.5, 5.0, 3.2, 4), "1_2": figures(12.25, 2.0, 9.1, 7, "fell"),
                "2_0": figures(295.42, 0.0, 2.0, 0, "stuck")}
    for name, f in expected.items():
        g = dict(got.get(name, {}))
        g.pop("contacts", None)
        if g != f:
            print("FAIL report line %s reads %s, not %s" % (name, got.get(name), f))
            failures += 1
    print("%d failure%s" % (failures, "" if failures == 1 else "s"))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
