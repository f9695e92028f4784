#!/usr/bin/env python3
"""The commands the README shows, as it shows them.

    readme_commands.py README.md      prints every command, one a line

A command is a line of a ```sh block (continuation lines joined, trailing
comments dropped; a here-document stays with its command as one), or an
inline code span that starts as a command does (a make, cmake, ninja,
xvfb-run or sh call, an environment setting, or a path into the build,
tools/, tests/, bench/ or fuzz/) and has arguments.
"""

import re
import sys

INLINE = re.compile(r"`([^`]+)`")
COMMAND_START = re.compile(
    r"^(make |cmake |ninja |xvfb-run |sh |/usr/bin/python3 |[A-Z_]+=\S* |\./build[^/ ]*/|build[^/ ]*/|"
    r"tools/|tests/|bench/|fuzz/|skarvel-encrypt )")


def strip_comment(line):
    """The line without a trailing "# comment" outside quotes."""
    quote = None
    for i, c in enumerate(line):
        if quote:
            if c == quote:
                quote = None
        elif c in "'\"":
            quote = c
        elif c == "#" and (i == 0 or line[i - 1] in " \t"):
            return line[:i].rstrip()
    return line.rstrip()


def block_commands(lines):
    commands = []
    i = 0
    while i < len(lines):
        line = strip_comment(lines[i])
        i += 1
        if not line.strip():
            continue
        while line.endswith("\\") and i < len(lines):
            line = line[:-1].rstrip() + " " + strip_comment(lines[i]).strip()
            i += 1
        heredoc = re.search(r"<<-?'?(\w+)'?", line)
        if heredoc:
            end = heredoc.group(1)
            body = []
            while i < len(lines) and lines[i].strip() != end:
                body.append(lines[i])
                i += 1
            i += 1
            line = "\n".join([line] + body + [end])
        commands.append(line.strip())
    return commands


def commands(text):
    found = []
    lines = text.split("\n")
    i = 0
    prose = []
    while i < len(lines):
        fence = re.match(r"^```(\w*)\s*$", lines[i])
        if not fence:
            prose.append(lines[i])
            i += 1
            continue
        kind = fence.group(1)
        j = i + 1
        while j < len(lines) and not lines[j].startswith("```"):
            j += 1
        if kind == "sh":
            found.extend(block_commands(lines[i + 1:j]))
        i = j + 1
    for span in INLINE.findall("\n".join(prose)):
        span = " ".join(span.split())
        if " " in span and COMMAND_START.match(span):
            found.append(span)
    unique = []
    for c in found:
        if c not in unique:
            unique.append(c)
    return unique


if __name__ == "__main__":
    with open(sys.argv[1], encoding="utf-8") as f:
        for c in commands(f.read()):
            print(repr(c))
