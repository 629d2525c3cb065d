#!/usr/bin/python3
"""An output that cannot be written ends its run with the line that names the cause as the
system gives it, after the explanation ("Cause: No space left on device."), so that a user
knows what to change:
  - a name longer than its folder can hold, for a ".dat" and an ".xmdf" output;
  - a full disk (a small tmpfs) under a ".dat", an ".xmdf" and a text output;
  - a read-only file system (a tmpfs mounted read-only) under a ".dat" and an ".xmdf" output.
Each run ends with status 1 and leaves the output's folder as it was. Without root (or where
this machine lets no tmpfs be mounted) the mounted cases are left out.

Usage: output_causes.py ZORVEL
"""
import os
import shutil
import subprocess
import sys
import tempfile

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from dat_tools import report, write_dat  # noqa: E402

ROOT = os.geteuid() == 0
AGAIN = b" If so, close the file or create file path."


def inputs(folder):
    """A small depth input, one of 300,000 nodes (a few MB of output) and one of 30,000 steps (a
    long list of times)."""
    write_dat(os.path.join(folder, "t_d.dat"), "Depth", False, 3, 2,
              [(1.0, [1, 1], [1.0, 2.0, 3.0]), (2.0, [1, 1], [2.0, 3.0, 4.0])])
    values = np.arange(300000, dtype=np.float32)
    write_dat(os.path.join(folder, "big_d.dat"), "Depth", False, 300000, 299999,
              [(float(t), [1] * 299999, values + np.float32(t)) for t in range(3)])
    write_dat(os.path.join(folder, "many_d.dat"), "Depth", False, 2, 1,
              [(float(t), None, [1.0, 2.0]) for t in range(30000)])


def expect_cause(case, zorvel, cwd, words, first, cause, watched, faults):
    """A batch run that must end with status 1, the line beginning `first` followed by the
    cause's line (indented like it), and the watched folder as it was."""
    before = sorted(os.listdir(watched))
    r = subprocess.run([zorvel, "-b"] + words, cwd=cwd, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                       stderr=subprocess.STDOUT, timeout=120)
    lines = r.stdout.split(b"\n")
    indent = b" " if first == AGAIN else b""
    want = indent + b"Cause: " + cause.encode() + b"."
    if r.returncode != 1 or not any(a.startswith(first) and b == want for a, b in zip(lines, lines[1:])):
        faults.append("%s: status %d, no %r after %r: %r" % (case, r.returncode, want, first, r.stdout[-500:]))
    if sorted(os.listdir(watched)) != before:
        faults.append("%s: the folder now holds %s" % (case, sorted(os.listdir(watched))))


def names_too_long(zorvel, folder, faults):
    long_name = "x" * 300
    expect_cause("name too long, .dat", zorvel, folder, ["-max", "t_d.dat", "-out", long_name + ".dat"], AGAIN,
                 "File name too long", folder, faults)
    expect_cause("name too long, .xmdf", zorvel, folder, ["-max", "t_d.dat", "-out", long_name + ".xmdf"],
                 b"ERROR - Creating file [XF_CREATE_FILE]", "File name too long", folder, faults)
    return 2


def mounted(mount_point, options):
    """Mounts a tmpfs with the options; False where this machine does not let it be."""
    return subprocess.run(["mount", "-t", "tmpfs", "-o", options, "tmpfs", mount_point],
                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode == 0


def full_disk(zorvel, folder, faults):
    disk = os.path.join(folder, "full")
    os.mkdir(disk)
    if not mounted(disk, "size=256k"):
        print("no tmpfs can be mounted here: the full disk is left out")
        return 0
    try:
        cases = [
            (".dat", ["-r0", "big_d.dat", "-out", "full/o.dat"], b'ERROR - Could not write to .dat file: "full/o.dat"'),
            (".xmdf", ["-r0", "big_d.dat", "-out", "full/o.xmdf"], b"ERROR - Writing data [XF_WRITE_SCALAR_TIMESTEP]"),
            ("times", ["-times", "many_d.dat", "-out", "full/t.txt"], b'ERROR - Writing to "full/t.txt" failed.'),
        ]
        for what, words, first in cases:
            expect_cause("full disk, %s" % what, zorvel, folder, words, first, "No space left on device", disk, faults)
        return len(cases)
    finally:
        subprocess.run(["umount", disk])


def read_only_file_system(zorvel, folder, faults):
    disk = os.path.join(folder, "ro")
    os.mkdir(disk)
    if not mounted(disk, "ro,size=64k"):
        print("no tmpfs can be mounted here: the read-only file system is left out")
        return 0
    try:
        expect_cause("read-only file system, .dat", zorvel, folder, ["-max", "t_d.dat", "-out", "ro/o.dat"], AGAIN,
                     "Read-only file system", disk, faults)
        expect_cause("read-only file system, .xmdf", zorvel, folder, ["-max", "t_d.dat", "-out", "ro/o.xmdf"],
                     b"ERROR - Creating file [XF_CREATE_FILE]ro/o.xmdf", "Read-only file system", disk, faults)
        return 2
    finally:
        subprocess.run(["umount", disk])


def main():
    zorvel = os.path.abspath(sys.argv[1])
    folder = tempfile.mkdtemp(prefix="zorvel_causes_")
    try:
        inputs(folder)
        faults = []
        cases = names_too_long(zorvel, folder, faults)
        if ROOT:
            cases += full_disk(zorvel, folder, faults)
            cases += read_only_file_system(zorvel, folder, faults)
        else:
            print("not root: the mounted cases are left out")
        return report(faults, cases)
    finally:
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
