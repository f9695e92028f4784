#!/usr/bin/env python3
"""A race's resident memory in the game itself, as the player comes to it.

    tools/race_memory.py SKARVEL [--second]

Runs SKARVEL headless (SDL_VIDEODRIVER=offscreen ALSOFT_DRIVERS=null SDL_AUDIODRIVER=dummy, a
documents folder of its own) through a script: the menus to the level
select of the first location, a pause there, then the first track with the
autopilot for 30 s of race. With --second the script first rides that race
and goes back through the pause menu's "Menu" to the level select, so the
race measured is the process's second (the first race's one-time costs, the
GL driver's compiled drawing among them, are then behind it).

The script takes a screenshot at the level select and at the race's end as
marks; this tool, polling the game's /proc entry, reads the resident memory
at the first mark and resets the kernel's peak there (clear_refs), and at
the second reads the peak and the resident memory. It prints the three and
the growth over the level select. bench_race prints the same figures for
races it drives itself (after an undrawn race of the same track).
"""

import os
import shutil
import subprocess
import sys
import tempfile
import time

TO_LEVEL_SELECT = """wait-label Play 20
tap-label Play
wait 1.5
tap 240 160
wait-label "1" 10
"""

FIRST_RACE = TO_LEVEL_SELECT + """tap-label "1"
wait 9
autopilot on
wait 30
autopilot off
hold-pad pauseButton
release-pad pauseButton
wait-label Menu 5
tap-label Menu
"""

MEASURED = TO_LEVEL_SELECT + """wait 3
screenshot {select}
wait 30
tap-label "1"
wait 9
autopilot on
wait 30
screenshot {end}
wait 30
quit 0
"""


def status(pid, key):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith(key + ":"):
                return int(line.split()[1]) / 1024.0
    raise SystemExit("race_memory: no %s for the game" % key)


def main():
    args = sys.argv[1:]
    if not args or args[0].startswith("-"):
        raise SystemExit(__doc__)
    second = "--second" in args
    folder = tempfile.mkdtemp(prefix="race-memory-")
    select, end = os.path.join(folder, "select.png"), os.path.join(folder, "end.png")
    script = os.path.join(folder, "race.script")
    with open(script, "w") as f:
        f.write((FIRST_RACE if second else "") + MEASURED.format(select=select, end=end))
    env = dict(os.environ, SDL_VIDEODRIVER="offscreen", ALSOFT_DRIVERS="null", SDL_AUDIODRIVER="dummy")
    game = subprocess.Popen([args[0], "--headless", "--documents", os.path.join(folder, "docs"), "--script", script],
                            env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    base = None
    figures = None
    while game.poll() is None:
        if base is None and os.path.exists(select):
            base = status(game.pid, "VmRSS")
            with open("/proc/%d/clear_refs" % game.pid, "w") as f:
                f.write("5")
        if base is not None and os.path.exists(end):
            figures = status(game.pid, "VmHWM"), status(game.pid, "VmRSS")
            break
        time.sleep(0.002)
    game.wait()
    shutil.rmtree(folder, ignore_errors=True)
    if figures is None:
        raise SystemExit("race_memory: the game ended (status %d) before the race's end" % game.returncode)
    peak, last = figures
    print("%s race: resident %.1f MB at the level select, at most %.1f MB over the race (%+.1f MB), "
          "%.1f MB at its end (%+.1f MB)" % ("second" if second else "first", base, peak, peak - base, last,
                                             last - base))
    return 0


if __name__ == "__main__":
    sys.exit(main())
