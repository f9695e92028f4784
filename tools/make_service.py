#!/usr/bin/env python3
"""Writes assets/service.plist: what the leaderboard service shows.

    tools/make_service.py            write it into assets/
    tools/make_service.py --out DIR  write it into DIR instead

"leaderboards": one per shipped track, in location and track order, each an
"id", a "title" and "ascending" (times: the lowest is best). "achievements":
the seven tracks whose finish unlocks one, then the two flips, each an "id",
a "title" and a "description". The ids are the ones the game submits to;
the dashboard and the unlock banner show the titles.
"""

import argparse
import os
import plistlib
import sys

sys.dont_write_bytecode = True
ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

LOCATIONS = 3
TRACKS_PER_LOCATION = 10
# The locations' names, as the location panels and the finish board write
# them ("Green Hills 1"): a track has one name everywhere.
sys.path.insert(0, os.path.join(ROOT, "tools"))
from config.level_structure import VALUES as _STRUCTURE  # noqa: E402

LOCATION_NAMES = _STRUCTURE["terrainNames"][:LOCATIONS]

ACHIEVEMENTS = [
    ("skarvel.location.1.done", "%s Complete" % LOCATION_NAMES[0], "Finish every track of %s" % LOCATION_NAMES[0]),
    ("skarvel.location.2.done", "%s Complete" % LOCATION_NAMES[1], "Finish every track of %s" % LOCATION_NAMES[1]),
    ("skarvel.location.3.done", "%s Complete" % LOCATION_NAMES[2], "Finish every track of %s" % LOCATION_NAMES[2]),
    ("skarvel.location.2.track.5", "Halfway Down", "Finish %s 5" % LOCATION_NAMES[1]),
    ("skarvel.location.2.track.6", "Deeper Still", "Finish %s 6" % LOCATION_NAMES[1]),
    ("skarvel.location.3.track.1", "First Ice", "Finish %s 1" % LOCATION_NAMES[2]),
    ("skarvel.location.3.track.4", "Cold Feet", "Finish %s 4" % LOCATION_NAMES[2]),
    ("skarvel.flip.back", "Back Flip", "Land a back flip"),
    ("skarvel.flip.front", "Front Flip", "Land a front flip"),
]


def service():
    boards = []
    for location in range(1, LOCATIONS + 1):
        for track in range(1, TRACKS_PER_LOCATION + 1):
            boards.append({
                "id": "skarvel.track.%d.%d" % (location, track),
                "title": "%s %d" % (LOCATION_NAMES[location - 1], track),
                "ascending": True,
            })
    achievements = [{"id": i, "title": t, "description": d} for i, t, d in ACHIEVEMENTS]
    return {"leaderboards": boards, "achievements": achievements}


def xml(value):
    """XML property list bytes with keys in source order and no document
    type line, as the configuration files are written."""
    data = plistlib.dumps(value, fmt=plistlib.FMT_XML, sort_keys=False)
    return b"\n".join(line for line in data.split(b"\n") if not line.startswith(b"<!DOCTYPE"))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--out", default=os.path.join(ROOT, "assets"))
    args = parser.parse_args()
    os.makedirs(args.out, exist_ok=True)
    with open(os.path.join(args.out, "service.plist"), "wb") as f:
        f.write(xml(service()))


if __name__ == "__main__":
    main()
