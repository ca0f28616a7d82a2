#!/usr/bin/env python3
"""The phases of one orvix-job run from its time-stamped events (stamp.py), with the
bytes each phase handled and its cost per byte.

usage: phases.py EVENTS RELEASE OLD PACKAGE_DIR SENT_LOG CATALOGUE

Phases: control files (from the first status to the last transfer progress before the
comparison), catalogue load and launcher check (to "Version Checking"), the check of the
installed files (to the first package download), the downloads (to "Decompressing
Files") and the extraction (to the launch)."""

import os
import sys


def tree(root):
    sizes = {}
    for folder, _, files in os.walk(root):
        for name in files:
            path = os.path.join(folder, name)
            sizes[os.path.relpath(path, root)] = os.path.getsize(path)
    return sizes


def main():
    events, release, old, packages, sent_log, catalogue = sys.argv[1:7]
    lines = []
    with open(events, encoding="utf-8", errors="replace") as f:
        for line in f:
            stamp, _, text = line.rstrip("\n").partition(" ")
            lines.append((float(stamp), text))

    def first(pred, start=0):
        for i in range(start, len(lines)):
            if pred(lines[i][1]):
                return i
        return None

    begin = first(lambda t: t.startswith("status: Make update file list"))
    check = first(lambda t: t == "status: Version Checking")
    downloads = first(lambda t: t.startswith("status: (1/"), check or 0)
    extract = first(lambda t: t == "status: Decompressing Files")
    launch = first(lambda t: t.startswith("launch: "))
    if None in (begin, check, extract, launch):
        sys.exit("phases.py: the run did not go through every phase (see %s)" % events)
    control_end = begin
    for i in range(begin, check):
        if lines[i][1].startswith("progress: "):
            control_end = i
    if downloads is None:
        downloads = extract

    new, had = tree(release), tree(old)
    installed = sum(had.values())
    unpacked = sum(size for path, size in new.items()
                   if path not in had or open(os.path.join(release, path), "rb").read() !=
                   open(os.path.join(old, path), "rb").read())
    fetched = 0
    with open(sent_log, encoding="utf-8") as f:
        for line in f:
            if line.startswith("SENT ") and "/pkg/" in line:
                fetched += os.path.getsize(os.path.join(packages, os.path.basename(line.strip())))
    control_bytes = os.path.getsize(catalogue)

    def t(i):
        return lines[i][0]

    rows = [
        ("control files", t(control_end) - t(begin), None),
        ("catalogue load", t(check) - t(control_end), control_bytes),
        ("check", t(downloads) - t(check), installed),
        ("downloads", t(extract) - t(downloads), fetched),
        ("extraction", t(launch) - t(extract), unpacked),
    ]
    print("%-16s %10s %14s %12s" % ("phase", "seconds", "bytes", "MB/s"))
    for name, seconds, size in rows:
        rate = "" if not size or seconds <= 0 else "%.1f" % (size / seconds / 1e6)
        print("%-16s %10.3f %14s %12s" % (name, seconds, "" if size is None else size, rate))
    print("%-16s %10.3f" % ("whole job", t(launch) - t(begin)))


if __name__ == "__main__":
    main()
