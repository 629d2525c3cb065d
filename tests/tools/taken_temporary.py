#!/usr/bin/python3
"""A stop signal that comes as the open of an output's temporary file fails because another
process's file has that name (another run with the same process id, in another pid namespace
sharing the folder): the run ends as stopped (status 143, its "ERROR - " line), and the other
process's file is left as it was. A preloaded library makes the other file and raises SIGTERM as
the run's open fails with EEXIST; where it cannot reach the run's open (under the address
sanitizer, whose own open comes first) nothing is checked.

Usage: taken_temporary.py ZORVEL RAISE_AFTER_OPEN_LIBRARY
"""
import os
import shutil
import signal
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from dat_tools import report, write_dat  # noqa: E402

EARLIER = b"the output of an earlier run"


def main():
    zorvel = os.path.abspath(sys.argv[1])
    shim = os.path.abspath(sys.argv[2])
    faults = []
    folder = tempfile.mkdtemp(prefix="zorvel_taken_")
    try:
        write_dat(os.path.join(folder, "t_d.dat"), "Depth", False, 3, 2,
                  [(1.0, [1, 1], [1.0, 2.0, 3.0]), (2.0, [1, 1], [2.0, 3.0, 4.0])])
        with open(os.path.join(folder, "t_d(maxmax).dat"), "wb") as f:
            f.write(EARLIER)
        mark = os.path.join(folder, "raised")
        env = dict(os.environ, LD_PRELOAD=shim, ZORVEL_RAISED_MARK=mark, ZORVEL_RAISE_ON_TAKEN="1")
        r = subprocess.run([zorvel, "-b", "-max", "t_d.dat"], cwd=folder, stdin=subprocess.DEVNULL,
                           stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=env, timeout=120)
        if not os.path.exists(mark):
            print("the preloaded library did not reach the run's open: nothing checked")
            return report(faults, 0)
        os.remove(mark)
        if r.returncode != 128 + signal.SIGTERM or not r.stdout.endswith(
                b"\nERROR - Run interrupted by signal SIGTERM.\n"):
            faults.append("status %d, console ends %r" % (r.returncode, r.stdout[-200:]))
        others = [n for n in os.listdir(folder) if ".zorvel-" in n]
        if len(others) != 1 or open(os.path.join(folder, others[0]), "rb").read() != b"another run's file":
            faults.append("the other process's file is gone: the folder holds %s" % sorted(os.listdir(folder)))
        if open(os.path.join(folder, "t_d(maxmax).dat"), "rb").read() != EARLIER:
            faults.append("the earlier output changed")
        return report(faults, 1)
    finally:
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
