#!/usr/bin/env python3
"""Copies orvix-job's event lines from stdin to stdout, each preceded by the seconds
since this program started (monotonic clock), for the phase times of the scale
benchmark."""

import sys
import time

start = time.monotonic()
out = sys.stdout
for line in sys.stdin:
    out.write("%.6f %s" % (time.monotonic() - start, line))
out.flush()
