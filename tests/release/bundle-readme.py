#!/usr/bin/env python3
"""The bundle's README as its reader finds it in the unpacked bundle: every relative link names a
file of the bundle, every #anchor a heading of the README, and every size it states ("`FILE` ...
about N MB") is that file's size to within a tenth (the figures are rounded on purpose, so a small
change of the code does not make them false). A size tied to no file of the bundle is a failure too.
Prints each failure on one line and exits 1 when there is any.

    bundle-readme.py BUNDLE_FOLDER
"""
import os
import re
import sys

UNITS = {"KB": 1e3, "MB": 1e6}


def slug(heading):
    text = re.sub(r"[^\w\- ]", "", heading.strip().lower())
    return text.replace(" ", "-")


def failures(bundle):
    text = open(os.path.join(bundle, "README.md"), encoding="utf-8").read()
    anchors = {slug(m.group(1)) for m in re.finditer(r"^#+ (.+)$", text, re.M)}
    found = []
    for target in re.findall(r"\]\(([^)\s]+)\)", text):
        if re.match(r"[a-z]+:", target):
            continue
        path, _, anchor = target.partition("#")
        if path and not os.path.isfile(os.path.join(bundle, path)):
            found.append(f"the link {target} names no file of the bundle")
        elif not path and anchor not in anchors:
            found.append(f"the link {target} names no heading")
    for match in re.finditer(r"about ([0-9.]+) (KB|MB)", text):
        stated = float(match.group(1)) * UNITS[match.group(2)]
        line_start = text.rfind("\n", 0, match.start()) + 1
        names = re.findall(r"`([^`]+)`", text[line_start:match.start()])
        if not names or not os.path.isfile(os.path.join(bundle, names[-1])):
            found.append(f"'{match.group(0)}' is tied to no file of the bundle")
            continue
        actual = os.path.getsize(os.path.join(bundle, names[-1]))
        if abs(actual - stated) > stated / 10:
            found.append(f"{names[-1]} is stated as {match.group(0)} but holds {actual} bytes")
    return found


if __name__ == "__main__":
    problems = failures(sys.argv[1])
    print("; ".join(problems))
    sys.exit(1 if problems else 0)
