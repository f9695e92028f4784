#!/usr/bin/env python3
"""Every command the README shows is run, so the README cannot drift from
the game and its tools.

    readme_commands_test.py SOURCE_DIR BUILD_DIR

Each command (readme_commands.py says what counts as one) has a row below
saying how it is checked; a command without a row, or a row whose command
the README no longer shows, fails the test. The kinds of row:

- run: the command runs as the README shows it, in a scratch folder where
  build/ and build-asan/ are BUILD_DIR and tests/, tools/, assets/ and fuzz/
  are the source's, with HOME and /tmp/ moved into the scratch folder.
  A row may bound a command that would run for good (a window's game gets
  --frames) or fill in a placeholder (FILE); the commands of one block run
  in one shell, in order, so a variable set by one is seen by the next.
- help: the game's synopsis; every flag it shows is one `--help` lists, and
  every flag `--help` lists is in it.
- make: a Makefile target the README names; `make -n` takes it (with its
  variables) as written.
- recipe: the Makefile target that runs this very command in its recipe
  (a line of it holds the named words); script: the script that does.
- ctest: a CTest test that runs this script or tool (its command line holds
  the named words), so the test run covers it.
- as: a command with a placeholder, run as another row fills it in.
- slow: a content tool that needs a release build and minutes to hours by
  design (thirty tracks ridden in three styles, half an hour of random play
  per seed, screenshots of three races); it must start and answer a call
  without arguments by naming itself and how it is called.
"""

import concurrent.futures
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from readme_commands import commands  # noqa: E402

GAME_FRAMES = "--headless --frames 30"

# The commands of one README block that are run share a shell; the blocks
# are named by their first command.
HOW = {
    "make play": ("make", "play"),
    "make test": ("make", "test"),
    "SKARVEL_PLAYER_NAME=Ada ./build/skarvel --documents /tmp/ada --keep-active &": (
        "run", "two", "SKARVEL_PLAYER_NAME=Ada ./build/skarvel --documents /tmp/ada --keep-active " + GAME_FRAMES
        + " &\nada=$!"),
    "SKARVEL_PLAYER_NAME=Bo  ./build/skarvel --documents /tmp/bo  --keep-active &": (
        "run", "two", "SKARVEL_PLAYER_NAME=Bo  ./build/skarvel --documents /tmp/bo  --keep-active " + GAME_FRAMES
        + " &\nbo=$!\nwait $ada && wait $bo && test -f /tmp/ada/options.plist && test -f /tmp/bo/options.plist"),
    "sh tests/two-player/duel.sh shipped build/skarvel build/tools/skarvel-encrypt 47200 tests/data/ride/0_0": (
        "ctest", "two_player_duel_shipped", ["duel.sh", "shipped"]),
    "tests/two-player/duel.sh MODE SKARVEL ENCRYPT_TOOL BASE_PORT SHORT_TRACK": (
        "ctest", "two_player_duel_custom", ["duel.sh", "custom"]),
    "cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSKARVEL_TESTS=OFF": (
        "recipe", "build", ["cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSKARVEL_TESTS=OFF"]),
    "cmake --build build": ("recipe", "build", ["cmake --build build"]),
    "cmake --install build --prefix ~/.local": ("ctest", "skarvel_install", ["install_check.sh"]),
    "./build/skarvel [--size WxH] [--fullscreen] [--headless] [--frames N] [--screenshot FILE] [--bundle DIR] "
    "[--documents DIR] [--script FILE] [--draw-every N] [--keep-active]": ("help",),
    "cat > menu.script <<'END'\n# The menu answers a tap on \"Options\": the options screen comes.\nwait-label Options 5\n"
    "tap-label \"Options\"\nwait-label Controls 5\nscreenshot menu.png\nquit 0\nEND": ("run", "script", None),
    "./build/skarvel --headless --script menu.script; echo $?": (
        "run", "script", "test \"$(./build/skarvel --headless --script menu.script; echo $?)\" = 0 && test -s menu.png"),
    "ninja -C build-asan skarvel": ("run", "soak", None),
    "LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp tools/skarvel-soak --skarvel build-asan/skarvel --minutes 30 "
    "--draw-every 2 --logs /tmp/soak": ("ctest", "soak_two_minutes", ["skarvel-soak"]),
    "docs=$(mktemp -d); cp tests/data/ride/0_0 \"$docs/\"": ("run", "ride", None),
    "./build-asan/tools/skarvel-ride --track 0_0 --documents \"$docs\" --fps 60": (
        "ctest", "ride_test_track_60fps", ["ride-tool-test.sh", "track", "--fps 60"]),
    "./build-asan/tools/skarvel-ride --track 0_0 --documents \"$docs\" --fps 30 --style fast": ("run", "ride", None),
    # Every shipped track at 30 frames a second, a location per game as
    # --all rides them (the three locations side by side).
    "./build-asan/tools/skarvel-ride --all --fps 30": (
        "ctest", "ride_shipped_tracks_0_x_30fps", ["ride-tool-test.sh", "all", "--track 0_9", "--fps 30"]),
    "./build-asan/tools/skarvel-ride --all --set physics.wheelPhysics.maxWheelTorque=8e5 "
    "--set physics.vehicleBodyPhysics.vehicleMass=35": (
        "run", "ride",
        # Thirty frames of every track: each is built and set off with the
        # values set, and reported.
        "test \"$(./build-asan/tools/skarvel-ride --all --set physics.wheelPhysics.maxWheelTorque=8e5 "
        "--set physics.vehicleBodyPhysics.vehicleMass=35 --frames 30 | grep -c '^[0-2]_[0-9]: ')\" = 30"),
    # The player rides until the window closes: here the ride is ended as a
    # closed window ends it, and reports where the bike stood.
    "./build-asan/tools/skarvel-ride --track 0_0 --documents \"$docs\" --manual": (
        "run", "ride", "timeout --preserve-status -s TERM 20 ./build-asan/tools/skarvel-ride --track 0_0 "
        "--documents \"$docs\" --manual | grep -q '^0_0: did not finish'"),
    # Ten seconds of race with each extra rider.
    "./build-asan/tools/skarvel-ride --track 0_0 --documents \"$docs\" --extra datadriven": (
        "run", "ride", "{} --frames 600 | grep -q '^0_0: '"),
    "./build-asan/tools/skarvel-ride --track 0_0 --documents \"$docs\" --extra cannon": (
        "run", "ride", "{} --frames 600 | grep -q '^0_0: '"),
    "./build-asan/tools/skarvel-track dump FILE": ("run", "track", "./build-asan/tools/skarvel-track dump assets/0_0"),
    "./build-asan/tools/skarvel-track points FILE": (
        "run", "track", "./build-asan/tools/skarvel-track points assets/0_0 | grep -q '^0,'"),
    "./build-asan/tools/skarvel-track check [--config configuration.plist] [--bundle DIR] FILE...": (
        "run", "track",
        "./build-asan/tools/skarvel-track check --config assets/configuration.plist --bundle assets assets/0_0 assets/2_9"),
    "./build-asan/tools/skarvel-track encrypt [--documents DIR]": (
        "run", "track",
        "mkdir -p plain && cp assets/1_3 plain/ && ./build-asan/tools/skarvel-track encrypt --documents plain "
        "| grep -q 'plain/aaa/1_3.aaa$'"),
    "./build-asan/tools/skarvel-track dump --encrypted ~/.local/share/skarvel/aaa/3_0.aaa": (
        "run", "track",
        "mkdir -p ~/.local/share/skarvel && cp tests/data/ride/0_0 ~/.local/share/skarvel/3_0 && "
        "./build/tools/skarvel-encrypt ~/.local/share/skarvel/3_0 && "
        "./build-asan/tools/skarvel-track dump --encrypted ~/.local/share/skarvel/aaa/3_0.aaa"),
    "cmake --build build --target skarvel-audio-check && ./build/audio/skarvel-audio-check": ("run", "audio", None),
    "make fuzz": ("make", "fuzz"),
    "make fuzz FUZZ_SECONDS=600": ("make", "fuzz FUZZ_SECONDS=600"),
    "sh fuzz/run-targets.sh build-fuzz 600 /tmp/fuzz-out fuzz_levelscript fuzz_customtrack": (
        "recipe", "fuzz", ["sh fuzz/run-targets.sh build-fuzz"]),
    # make fuzz builds every target and fuzz/run-targets.sh runs each so.
    "mkdir -p /tmp/pvr-corpus && ./build-fuzz/fuzz/fuzz_pvr -max_total_time=60 /tmp/pvr-corpus fuzz/corpus/pvr": (
        "script", "fuzz/run-targets.sh", ["-max_total_time=", "fuzz/corpus/", "fuzz_pvr"]),
    "make bench": ("make", "bench"),
    "make play ARGS=\"--help\"": ("make", "play ARGS=--help"),
    "tools/make_config.py --check": ("ctest", "make_config_check", ["make_config.py", "--check"]),
    "skarvel-encrypt FILE": (
        "run", "encrypt", "cp tests/data/ride/0_0 ./3_7 && ./build/tools/skarvel-encrypt 3_7 && test -s aaa/3_7.aaa"),
    "./build/skarvel --headless --frames 30 --screenshot out.png": ("run", "screenshot", "{} && test -s out.png"),
    "xvfb-run -a ./build/skarvel": ("run", "window", "xvfb-run -a ./build/skarvel --frames 30"),
    "make ride-all": ("make", "ride-all"),
    "tools/ride_tracks.py ride SKARVEL_RIDE": ("slow", "tools/ride_tracks.py"),
    "tools/ride_tracks.py plot": ("slow", "tools/ride_tracks.py"),
    "tools/make-assets.sh --contact sheet.png": (
        "run", "contact", "{} && test -s sheet.png && test -s sheet-sounds/mix.txt"),
    "tools/make-assets.sh --contact FILE": ("as", "tools/make-assets.sh --contact sheet.png"),
    "tools/make-race-strip.sh build strip.png": ("slow", "tools/make-race-strip.sh"),
    "SDL_AUDIODRIVER=pulseaudio make play": ("make", "play"),
    "SDL_AUDIODRIVER=alsa make play": ("make", "play"),
    "/usr/bin/python3 tools/make_mix.py assets": ("run", "mix", "{} | grep -q ."),
    "tools/record-race-mix.sh build/skarvel": ("ctest", "race_mix_recorded", ["record-race-mix.sh"]),
    "tools/crash_speeds.py build/skarvel": ("slow", "tools/crash_speeds.py"),
    "tools/sound_figures.py assets": ("run", "figures", "{} | grep -q ."),
    "make tsan": ("make", "tsan"),
    "tools/race_memory.py build/skarvel [--second]": (
        "run", "memory", "python3 tools/race_memory.py build/skarvel | grep -q 'first race: resident'"),
}


def ctest_commands(build):
    out = subprocess.run(["ctest", "--show-only=json-v1"], cwd=build, capture_output=True, text=True, check=True)
    return {t["name"]: " ".join(t.get("command", [])) for t in json.loads(out.stdout)["tests"]}


def makefile_recipes(source):
    recipes, target = {}, None
    with open(os.path.join(source, "Makefile"), encoding="utf-8") as f:
        for line in f:
            m = re.match(r"^([\w-]+):", line)
            if m:
                target = m.group(1)
                recipes[target] = []
            elif line.startswith("\t") and target:
                recipes[target].append(line.strip())
    return recipes


def help_flags(build, env):
    out = subprocess.run([os.path.join(build, "skarvel"), "--help"], capture_output=True, text=True, env=env)
    return set(re.findall(r"^\s+(--[\w-]+)", out.stdout + out.stderr, re.M))


def scratch(source, build):
    work = tempfile.mkdtemp(prefix="skarvel-readme-")
    for name in ("tests", "tools", "assets", "fuzz"):
        os.symlink(os.path.join(source, name), os.path.join(work, name))
    for name in ("build", "build-asan"):
        os.symlink(build, os.path.join(work, name))
    os.makedirs(os.path.join(work, "home"))
    os.makedirs(os.path.join(work, "tmp"))
    return work


def main():
    source, build = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    with open(os.path.join(source, "README.md"), encoding="utf-8") as f:
        shown = commands(f.read())
    failures = []
    for c in shown:
        if c not in HOW:
            failures.append("the README shows a command no row checks: " + repr(c))
    for c in HOW:
        if c not in shown:
            failures.append("a row checks a command the README no longer shows: " + repr(c))

    work = scratch(source, build)
    env = dict(os.environ, HOME=os.path.join(work, "home"), SKARVEL_PEER_PORT="47520", SKARVEL_PEER_LAN="0")
    # The asset driver packs with this build's packer instead of building
    # a release tree of its own for it (minutes on CI's two cores).
    sheetpack = os.path.join(build, "tools", "sheetpack")
    if os.path.exists(sheetpack):
        env["SHEETPACK"] = sheetpack
    for key in ("SKARVEL_DOCUMENTS", "XDG_DATA_HOME", "SKARVEL_BUNDLE"):
        env.pop(key, None)
    tests = ctest_commands(build)
    recipes = makefile_recipes(source)
    blocks = {}
    try:
        for c in shown:
            how = HOW.get(c)
            if not how:
                continue
            kind = how[0]
            if kind == "run":
                text = how[2] if how[2] else c
                blocks.setdefault(how[1], []).append((c, text.replace("{}", c)))
            elif kind == "help":
                flags = set(re.findall(r"(--[\w-]+)", c))
                listed = help_flags(build, env) - {"--help"}
                if flags != listed:
                    failures.append("the synopsis shows %s, --help lists %s" % (sorted(flags), sorted(listed)))
            elif kind == "make":
                target = how[1].split()
                r = subprocess.run(["make", "-n", "-f", os.path.join(source, "Makefile")] + target, cwd=work,
                                   capture_output=True, text=True, env=env)
                if r.returncode != 0:
                    failures.append("make -n %s: %s" % (how[1], r.stderr.strip()[-400:]))
            elif kind == "recipe":
                if not any(all(w in line for w in how[2]) for line in recipes.get(how[1], [])):
                    failures.append("the Makefile's %s target does not run %r" % (how[1], c))
            elif kind == "as":
                if HOW.get(how[1], ("",))[0] != "run" or how[1] not in shown:
                    failures.append("%r is said to run as %r, which is not run" % (c, how[1]))
            elif kind == "script":
                with open(os.path.join(source, how[1]), encoding="utf-8") as f:
                    text = f.read()
                if not all(w in text for w in how[2]):
                    failures.append("%s does not run %r as the README shows" % (how[1], c))
            elif kind == "ctest":
                command = tests.get(how[1])
                if command is None or not all(w in command for w in how[2]):
                    failures.append("no CTest test %s runs %r (%s)" % (how[1], c, command))
            elif kind == "slow":
                r = subprocess.run([how[1]], cwd=work, capture_output=True, text=True, env=env)
                if r.returncode == 0 or os.path.basename(how[1]) not in r.stdout + r.stderr:
                    failures.append("%s did not answer with its usage (%d): %s" % (how[1], r.returncode,
                                                                                  (r.stdout + r.stderr)[-300:]))
        def run_block(item):
            name, lines = item
            script = "set -e\n" + "\n".join(text for _, text in lines) + "\n"
            script = script.replace("/tmp/", os.path.join(work, "tmp") + "/")
            home = os.path.join(work, "home", name)
            os.makedirs(home)
            start = time.monotonic()
            r = subprocess.run(["bash", "-c", script], cwd=work, env=dict(env, HOME=home), capture_output=True,
                               text=True, timeout=900)
            print("== %s (%.0f s)\n%s" % (name, time.monotonic() - start, script), flush=True)
            if r.returncode != 0:
                return "the README's %s commands failed with %d:\n%s\n%s" % (
                    name, r.returncode, script, (r.stdout + r.stderr)[-3000:])
            return None

        # The blocks share nothing but the scratch folder, each with files
        # of its own there and a home of its own: they run three at a time
        # (the test holds three processors).
        with concurrent.futures.ThreadPoolExecutor(3) as pool:
            failures += [f for f in pool.map(run_block, blocks.items()) if f]
    finally:
        shutil.rmtree(work, ignore_errors=True)

    for f in failures:
        print("FAIL: " + f)
    print("readme commands: %d shown, %d failures" % (len(shown), len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
