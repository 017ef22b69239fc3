"""Distinct physical memory of a process tree: every resident page the tree uses, counted once.

PSS divides a shared page among all its users on the machine, so it moves with whatever else
runs (another WebKit program halves our share of the WebKit library). Here a page private to one
process counts in full, and a page shared between processes counts once for the whole tree: the
shared part of each file or shared-memory mapping is keyed by its device, inode and range, and
the largest resident share any process of the tree holds of it is added once."""

import os
import re

HEADER = re.compile(r"^([0-9a-f]+)-([0-9a-f]+) \S+ ([0-9a-f]+) (\S+) (\d+)")


def descendants(pid):
    children = []
    try:
        for task in os.listdir(f"/proc/{pid}/task"):
            with open(f"/proc/{pid}/task/{task}/children") as f:
                children += [int(c) for c in f.read().split()]
    except OSError:
        pass
    tree = list(children)
    for child in children:
        tree += descendants(child)
    return tree


def _mappings(pid):
    """(key, private KiB, shared KiB) of each mapping of one process."""
    key, private, shared = None, 0, 0
    try:
        with open(f"/proc/{pid}/smaps") as f:
            for line in f:
                header = HEADER.match(line)
                if header:
                    if key is not None:
                        yield key, private, shared
                    start, end, offset, device, inode = header.groups()
                    size = int(end, 16) - int(start, 16)
                    # An anonymous mapping shares only with its own process's forks: key it by
                    # process so that it counts in full.
                    key = ((device, inode, offset, size) if inode != "0"
                           else (pid, start))
                    private = shared = 0
                elif line.startswith(("Private_Clean:", "Private_Dirty:")):
                    private += int(line.split()[1])
                elif line.startswith(("Shared_Clean:", "Shared_Dirty:")):
                    shared += int(line.split()[1])
    except OSError:
        return
    if key is not None:
        yield key, private, shared


def distinct_kib(pids):
    private_total = 0
    shared_once = {}
    for pid in pids:
        for key, private, shared in _mappings(pid):
            private_total += private
            if shared:
                shared_once[key] = max(shared_once.get(key, 0), shared)
    return private_total + sum(shared_once.values())


def pss_kib(pids):
    total = 0
    for pid in pids:
        try:
            with open(f"/proc/{pid}/smaps_rollup") as f:
                for line in f:
                    if line.startswith("Pss:"):
                        total += int(line.split()[1])
        except OSError:
            pass
    return total
