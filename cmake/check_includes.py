#!/usr/bin/env python3
"""Fails when a source includes a header of a floor above its own or of a
sibling on its floor. The floors come as the build's ordered list: lowest
first, separated by ',', siblings on one floor separated by spaces; a
sub-folder named as a floor stands apart from its top folder. Headers are
found by the paths the targets include them by (below include/, src/, tests/,
testing/ or fuzz/)."""
import os
import re
import sys

SOURCE = re.compile(r"\.(c|cc|cpp|cxx|h|hh|hpp|inc|inl)$")
INCLUDE = re.compile(r'^\s*#\s*include\s*[<"]([^>"]+)[>"]', re.M)
ROOTS = {"include", "src", "tests", "testing", "fuzz"}
TEST_PART = re.compile(r"(^|/)(tests|testing|fuzz)/")
TEST_FLOORS = {"tests", "hosts", "bench"}


def floors_of(text):
    rank = {}
    for index, floor in enumerate(f for f in text.split(",") if f.strip()):
        for name in floor.split():
            rank[name] = index
    return rank


def floor_of(path, rank):
    parts = path.split("/")
    for depth in range(len(parts) - 1, 0, -1):
        name = "/".join(parts[:depth])
        if name in rank:
            return name
    return parts[0]


def sources(top):
    for folder in sorted(os.listdir(top)):
        if folder.startswith(".") or folder.startswith("build") or not os.path.isdir(os.path.join(top, folder)):
            continue
        for base, dirs, files in os.walk(os.path.join(top, folder)):
            dirs[:] = sorted(d for d in dirs if not d.startswith("."))
            for name in sorted(files):
                if SOURCE.search(name):
                    yield os.path.relpath(os.path.join(base, name), top)


def header_index(paths):
    index = {}
    for path in paths:
        parts = path.split("/")
        for i, part in enumerate(parts[:-1]):
            if part in ROOTS:
                index.setdefault("/".join(parts[i + 1:]), set()).add(path)
    return index


def main():
    top, floors = sys.argv[1], sys.argv[2]
    rank = floors_of(floors)
    paths = list(sources(top))
    index = header_index(paths)
    wrong = []
    for path in paths:
        own = floor_of(path, rank)
        if own not in rank:
            wrong.append(f"{path}: {own}/ stands in no floor")
            continue
        with open(os.path.join(top, path), encoding="utf-8", errors="replace") as f:
            text = f.read()
        for name in INCLUDE.findall(text):
            if os.path.exists(os.path.join(top, os.path.dirname(path), name)):
                continue
            found = index.get(name, set())
            where = {floor_of(h, rank) for h in found}
            if not found or own in where:
                continue
            if any(w in rank and rank[w] < rank[own] for w in where):
                continue
            if TEST_PART.search(path) and {w.split("/")[0] for w in where} & TEST_FLOORS:
                continue
            wrong.append(f"{path} includes {sorted(found)[0]}")
    for line in wrong:
        print(line)
    return 1 if wrong else 0


if __name__ == "__main__":
    sys.exit(main())
