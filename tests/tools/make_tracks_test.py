#!/usr/bin/env python3
"""The track generator refuses what the game or the rider could not use:
each bad source below must fail with its message, and a good one must pass
and expand into the script lines the game reads."""

import os
import sys
import tempfile

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
import make_tracks  # noqa: E402

HEAD = "ground grass\nlight 155 158 150\nsky 150 165 205\n"
# A gentle track long enough for the run-time rule.
BODY = "flat 2000\nhills 80000 60 40\nsign jump Jump!\nramp 1000 150\ndown 2200 250\nflat 2000\nboard\n"

HIGH_HILLS = "hills 6000 250 4\n"
GAP = "ramp 700 230\ncrevasse 1000 150 600\nflat 3000\n"

BAD = [
    # (what, source, words the message must hold[, track name: its location's rules])
    ("length off the 50 grid", HEAD + "flat 1025\n" + BODY, "multiple of 50"),
    ("crevasse floor off the grid", HEAD + "crevasse 730 100 300\n" + BODY, "multiple of 50"),
    ("missing header", "ground grass\n" + BODY, "needs ground, light and sky"),
    ("comma in a sign", HEAD + "sign plain a,b\n" + BODY, "without commas"),
    ("unknown sign", HEAD + "sign stop\n" + BODY, "unknown sign"),
    ("unknown segment", HEAD + "loop 500\n" + BODY, "cannot read"),
    ("too short", HEAD + "flat 1000\n", "a steady run takes"),
    ("wall to climb", HEAD + BODY + "slope 1000 3000\nflat 2000\n", "slope of"),
    ("gap too wide", HEAD + BODY + "ramp 500 50\ncrevasse 6000 0 400\nflat 3000\n", "crevasse"),
    ("far too deep", HEAD + BODY + "down 5000 25000\nflat 3000\n", "strays"),
    ("bumps a wheelbase apart", HEAD + BODY + "hills 2400 80 8\nflat 2000\n", "stall the bike"),
    ("whoops a wheelbase apart", HEAD + BODY + "hills 3000 50 10\nflat 2000\n", "whoops 50 high every 300"),
    # the bike leaves high hills slowly: a wide gap needs a long run-up after them
    ("gap too soon after high hills", HEAD + BODY + HIGH_HILLS + "flat 1000\n" + GAP, "crevasse needs", "2_3"),
    # a sign on the spot of the board before it would have to move a whole
    # sign on, away from what it marks
    ("a sign on a distance board", HEAD + BODY + "sign jump Gap\nflat 2000\n", "would stand over the one before it"),
]
# Signs that would cover the one before them as the camera passes (the
# start sign first, 500 deep) stand on by whole steps: the line the sign
# becomes, given the source lines before BODY.
MOVED = [
    ("the track's first sign, 900 past the start sign", "sign plain Hi\n", "sign,1,1250,-300,6,6,Hi,,"),
    ("a sign 1000 past the one before", "flat 4000\nsign plain A\nflat 1000\nsign plain B\n", "sign,1,950,-300,6,6,B,,"),
    ("a sign clear of the one before", "flat 4000\nsign plain A\nflat 2000\nsign plain B\n", "sign,1,0,-300,6,6,B,,"),
]
# Tracks that keep every rule (each also has a bad twin above).
GOOD = [
    ("gap after high hills with a run-up", HEAD + BODY + HIGH_HILLS + "flat 6000\n" + GAP, "2_3"),
]


def problems_of(source, name="0_3"):
    with tempfile.NamedTemporaryFile("w", suffix=".txt", delete=False) as f:
        f.write(source)
    try:
        text, g = make_tracks.expand(name, make_tracks.read_source(f.name))
        return make_tracks.judge(name, g)[0], text
    except make_tracks.TrackError as e:
        return [str(e)], ""
    finally:
        os.unlink(f.name)


def main():
    failures = 0
    for what, source, words, *name in BAD:
        problems, _ = problems_of(source, *name)
        if not any(words in p for p in problems):
            print("FAIL %s: expected \"%s\", got %s" % (what, words, problems))
            failures += 1
    for what, source, name in GOOD:
        problems, _ = problems_of(source, name)
        if problems:
            print("FAIL %s: %s" % (what, problems))
            failures += 1
    for what, before, line in MOVED:
        problems, text = problems_of(HEAD + before + BODY)
        if problems or line not in text.split("\n"):
            print("FAIL %s: expected \"%s\", got %s %s" % (what, line, problems,
                                                          [s for s in text.split("\n") if s.startswith("sign")]))
            failures += 1
    problems, text = problems_of(HEAD + BODY)
    lines = text.split("\n")
    expected = ["levelGroundType,grass", "bgImage1_r,155", "bgImage2,grassRaceBackground.png", "point,2000,0",
                "smoothJump,1000,150", "smoothJump,2200,-250", "sign,2,0,-300,6,6,Jump!,,"]
    if problems:
        print("FAIL the good track: %s" % problems)
        failures += 1
    for line in expected:
        if line not in lines:
            print("FAIL the good track lacks \"%s\"" % line)
            failures += 1
    if not any(line.startswith("sign,3,0,-300,6,6,Finish,") and line.endswith(" m,to go") for line in lines):
        print("FAIL the good track has no distance board")
        failures += 1
    # each location's tracks name its own far picture, one the bundle holds
    assets = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "assets")
    for name, picture in (("0_3", "grassRaceBackground.png"), ("1_3", "canyonRaceBackground.png"),
                          ("2_3", "snowRaceBackground.png")):
        _, far = problems_of(HEAD + BODY, name)
        if "bgImage2,%s" % picture not in far.split("\n"):
            print("FAIL track %s does not show %s" % (name, picture))
            failures += 1
        if not os.path.isfile(os.path.join(assets, picture)):
            print("FAIL the bundle lacks %s" % picture)
            failures += 1
    if not text.endswith("\n") or "\r" in text or len(lines[0].split(",")) != 2:
        print("FAIL the script is not plain LF text")
        failures += 1
    print("%d failure%s" % (failures, "" if failures == 1 else "s"))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
