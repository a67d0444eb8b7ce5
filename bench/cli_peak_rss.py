#!/usr/bin/env python3
"""Runs a command and prints its peak resident memory in kB (for machines
without GNU time).

    python3 bench/cli_peak_rss.py COMMAND [ARG...]
"""

import resource
import subprocess
import sys


def main():
    subprocess.run(sys.argv[1:], stdout=subprocess.DEVNULL, check=False)
    print(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)


if __name__ == "__main__":
    main()
