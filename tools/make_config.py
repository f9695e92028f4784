#!/usr/bin/env python3
"""Writes assets/configuration.plist and assets/options.plist from tools/config/.

    tools/make_config.py            write both files into assets/
    tools/make_config.py --out DIR  write them into DIR instead
    tools/make_config.py --check    compare what would be written with assets/
                                    (exit status 1 when they differ)
"""

import argparse
import importlib
import os
import plistlib
import sys

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, HERE)

import config  # noqa: E402  (tools/config, found through the path above)


def xml(value):
    """XML property list bytes; keys stay in source order. The document type
    line is left out: the game's reader does not need it."""
    data = plistlib.dumps(value, fmt=plistlib.FMT_XML, sort_keys=False)
    lines = [line for line in data.split(b"\n") if not line.startswith(b"<!DOCTYPE")]
    return b"\n".join(lines)


def configuration():
    sections = {}
    for name in config.SECTION_MODULES:
        module = importlib.import_module("config." + name)
        if module.SECTION in sections:
            raise SystemExit("section %s defined twice" % module.SECTION)
        sections[module.SECTION] = module.VALUES
    return sections


def outputs():
    options = importlib.import_module("config.options")
    return {
        "configuration.plist": xml(configuration()),
        "options.plist": xml(options.VALUES),
    }


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--out", default=os.path.join(ROOT, "assets"))
    parser.add_argument("--check", action="store_true")
    args = parser.parse_args()
    status = 0
    for name, data in outputs().items():
        path = os.path.join(args.out, name)
        if args.check:
            try:
                with open(path, "rb") as f:
                    same = f.read() == data
            except OSError:
                same = False
            if not same:
                print("%s differs from what tools/config/ makes" % path, file=sys.stderr)
                status = 1
        else:
            os.makedirs(args.out, exist_ok=True)
            with open(path, "wb") as f:
                f.write(data)
    return status


if __name__ == "__main__":
    sys.exit(main())
