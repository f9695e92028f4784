#!/usr/bin/env python3
"""Writes the bundle's "Info.plist": facts about the application itself.

    tools/make_info_plist.py OUT     write OUT/Info.plist

The game reads "CFBundleVersion" from it at launch (its statistics remember
which version the player was asked to review); "CFBundleName" names the
application. The version is the project's own, read from the top-level
CMakeLists.txt, so the bundle and the build never disagree on it.
"""

import os
import plistlib
import re
import sys

sys.dont_write_bytecode = True
ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def project():
    """The project's name and version from its project() line."""
    with open(os.path.join(ROOT, "CMakeLists.txt"), encoding="utf-8") as f:
        text = f.read()
    m = re.search(r"^project\(\s*(\w+)\s+VERSION\s+([0-9][0-9.]*)", text, re.MULTILINE)
    if not m:
        raise SystemExit("make_info_plist: no project(NAME VERSION x.y.z) line in CMakeLists.txt")
    return m.group(1), m.group(2)


def info():
    name, version = project()
    data = plistlib.dumps({"CFBundleName": name, "CFBundleVersion": version}, fmt=plistlib.FMT_XML,
                          sort_keys=False)
    # No document type line: the game's reader does not need it (as the
    # configuration files).
    return b"\n".join(line for line in data.split(b"\n") if not line.startswith(b"<!DOCTYPE"))


def main():
    if len(sys.argv) != 2:
        raise SystemExit(__doc__)
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    with open(os.path.join(out, "Info.plist"), "wb") as f:
        f.write(info())


if __name__ == "__main__":
    main()
