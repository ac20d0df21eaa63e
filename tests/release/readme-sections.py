#!/usr/bin/env python3
"""The bundle's README repeats sections of the repository README that hold no build or test
material; those must say the same, so a rule changed in one is changed in both.
usage: readme-sections.py REPOSITORY_README BUNDLE_README SECTION..."""
import re
import sys


def sections(path):
    parts = re.split(r"(?m)^(## .*)$", open(path, encoding="utf-8").read())
    return {parts[i]: parts[i + 1] for i in range(1, len(parts), 2)}


def main():
    repository, bundle = sections(sys.argv[1]), sections(sys.argv[2])
    differing = [name for name in sys.argv[3:] if repository.get("## " + name) != bundle.get("## " + name)]
    for name in differing:
        print(f"section '{name}' differs between {sys.argv[1]} and {sys.argv[2]} (or is missing)")
    return 1 if differing else 0


if __name__ == "__main__":
    sys.exit(main())
