#!/usr/bin/env python3
"""Makes the two trees of the scale benchmark: a release and an older installation of
it, from one seed, so that every run measures the same bytes.

The release has FILES files and about BYTES bytes in all, spread over areas of
folders the way a game's data is: many small files (settings, scripts, strings:
text that compresses well), a middle band of models and textures (half random, half
runs), and a few large media files (random: they do not compress). The older
installation is the release with some areas changed (every file of a changed area
has other contents) and a few files missing, as a patch that touched a few parts of
the game leaves it.

usage: make_trees.py RELEASE OLD [--files N] [--bytes N] [--seed N]
"""

import argparse
import os
import random

WORDS = (b"map region quest item npc dialog skill level sound texture model shader "
         b"light shadow path spawn reward guild market trade battle armor weapon "
         b"potion scroll gate tower river forest desert castle village").split()


def text_bytes(rng, size):
    out = bytearray()
    while len(out) < size:
        out += rng.choice(WORDS) + (b"=" if rng.random() < 0.2 else b" ")
        if rng.random() < 0.1:
            out += b"%d\n" % rng.randrange(100000)
    return bytes(out[:size])


def mixed_bytes(rng, size):
    out = bytearray()
    while len(out) < size:
        n = rng.randrange(256, 4096)
        out += rng.randbytes(n) if rng.random() < 0.5 else bytes([rng.randrange(256)]) * n
    return bytes(out[:size])


def plan(files, total, seed):
    """(path, kind, size) for every file of the release."""
    rng = random.Random(seed)
    small = int(files * 0.85)
    large = max(1, files // 100)
    middle = files - small - large
    # Shares of the bytes: 16 % small, 52 % middle, 32 % large.
    sizes = ([("text", total * 0.16 / small)] * small + [("mixed", total * 0.52 / middle)] * middle +
             [("random", total * 0.32 / large)] * large)
    rng.shuffle(sizes)
    areas = max(1, files // 1000)
    entries = []
    for i, (kind, mean) in enumerate(sizes):
        size = max(1, int(rng.uniform(0.2, 1.8) * mean))
        area = i % areas
        sub = (i // areas) % 10
        suffix = {"text": ".cfg", "mixed": ".mdl", "random": ".ogg"}[kind]
        entries.append(("data/area%03d/part%d/file%06d%s" % (area, sub, i, suffix), kind, size, area))
    return entries


def write(root, path, data):
    full = os.path.join(root, path)
    os.makedirs(os.path.dirname(full), exist_ok=True)
    with open(full, "wb") as f:
        f.write(data)


def content(kind, size, seed):
    rng = random.Random(seed)
    if kind == "text":
        return text_bytes(rng, size)
    if kind == "mixed":
        return mixed_bytes(rng, size)
    return rng.randbytes(size)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("release")
    parser.add_argument("old")
    parser.add_argument("--files", type=int, default=100000)
    parser.add_argument("--bytes", type=int, default=1 << 30)
    parser.add_argument("--seed", type=int, default=1)
    args = parser.parse_args()

    entries = plan(args.files, args.bytes, args.seed)
    areas = max(1, args.files // 1000)
    rng = random.Random(args.seed + 1)
    changed = set(rng.sample(range(areas), max(1, areas // 20)))  # 5 % of the areas
    total = 0
    for n, (path, kind, size, area) in enumerate(entries):
        data = content(kind, size, args.seed * 1000003 + n)
        write(args.release, path, data)
        total += size
        if area in changed:
            write(args.old, path, content(kind, size, args.seed * 1000003 + n + 7))
        elif rng.random() >= 0.01:  # 1 % of the other files are missing
            write(args.old, path, data)
    print("%d files, %d bytes; %d of %d areas changed" % (len(entries), total, len(changed), areas))


if __name__ == "__main__":
    main()
