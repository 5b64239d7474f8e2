#!/usr/bin/env python3
"""Runs check_includes.py on scratch trees of four floors (low, high, app1's
own library app1/base, and the sibling applications app1 and app2), one for
each case: a tree whose sources include only their own floor and the floors
below passes; an upward #include or one into a sibling fails, naming the
source and the header."""
import os
import subprocess
import sys
import tempfile

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "check_includes.py")
FLOORS = "low,high,app1/base,app1 app2"

# The header each folder offers, below its include/ folder.
HEADERS = {
    "low": "low/low.h",
    "high": "high/high.h",
    "app1/base": "app1base/base.h",
    "app1": "app1/app1.h",
    "app2": "app2/app2.h",
}

CASES = [
    # (name, {source folder: headers it includes}, the line expected, or None)
    ("own floor and below", {"high": ["high/high.h", "low/low.h"], "app1": ["app1base/base.h", "low/low.h"]}, None),
    ("upward", {"low": ["high/high.h"]}, "low/lib/src/low.cpp includes high/lib/include/high/high.h"),
    ("upward to an application", {"high": ["app2/app2.h"]},
     "high/lib/src/high.cpp includes app2/lib/include/app2/app2.h"),
    ("sibling application", {"app1": ["app2/app2.h"]},
     "app1/lib/src/app1.cpp includes app2/lib/include/app2/app2.h"),
    ("a sub-folder's floor up into its own top folder", {"app1/base": ["app1/app1.h"]},
     "app1/base/lib/src/app1_base.cpp includes app1/lib/include/app1/app1.h"),
]


def write_tree(top, includes):
    for folder, header in HEADERS.items():
        path = os.path.join(top, folder, "lib", "include", header)
        os.makedirs(os.path.dirname(path))
        with open(path, "w", encoding="utf-8") as f:
            f.write("#pragma once\n")
        lines = [f'#include "{h}"\n' for h in [header] + includes.get(folder, [])]
        os.makedirs(os.path.join(top, folder, "lib", "src"))
        with open(os.path.join(top, folder, "lib", "src", folder.replace("/", "_") + ".cpp"), "w", encoding="utf-8") as f:
            f.writelines(lines)


def main():
    failed = []
    for name, includes, expected in CASES:
        with tempfile.TemporaryDirectory() as top:
            write_tree(top, includes)
            run = subprocess.run([sys.executable, CHECK, top, FLOORS], capture_output=True, text=True)
        lines = run.stdout.splitlines()
        if expected is None and (run.returncode != 0 or lines):
            failed.append(f"{name}: refused a right include: {run.stdout}{run.stderr}")
        elif expected is not None and (run.returncode == 0 or lines != [expected]):
            failed.append(f"{name}: expected a failure naming {expected!r}, got {run.returncode}: {run.stdout}{run.stderr}")
    for line in failed:
        print(line)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
