#!/usr/bin/python3
"""How a completed output takes the place of the earlier file under its name:
  - in a sticky shared folder, runs of two users writing into another user's writable file at
    once each end with status 0, and the file always holds one run's whole output (its owner
    and mode kept);
  - such an earlier file deleted, or moved away, while the run waits at a prompt takes the
    completed output by a move onto the name; a file moved away is left as it was; another
    user's file that takes a free name while the run waits at a prompt is written into where
    the runner may write it, and kept (the run ending in error) where it may not; a hard link of
    an input that takes it is never written;
  - what is under the name while the run waits for another program's lock on it decides how the
    output lands: a free name or a file the runner may replace takes it by a move, the owner's
    new file is written into, never a file under another name; an input, an output the run has
    landed, another user's link, a folder or a FIFO ends the run, naming what it found; a stop
    ends the wait; the wait lasts a minute in all, whatever takes the name meanwhile (the
    --lock-rounds run, which takes that minute);
  - a replacement grants no one more than the earlier file did: it takes that file's access
    ACL, or none where the folder's default ACL would give it one, its group, or where the
    user may not give it that group, no group permissions, and never a setuid or setgid bit;
    without /proc (a mount namespace that has none; not in the sanitizer tree, whose runtime
    needs it) that access is read from the earlier file itself, not from a name that a moved
    folder left to another file.
The runs of other users go as unprivileged users (nobody, and a second uid, through setpriv);
without root these cases are left out, and so are the ACL cases on a file system without ACLs.

Usage: output_placing.py ZORVEL [TAKE_NAME_FIRST_LIBRARY] [--sanitized] [--lock-rounds]
"""
import errno
import fcntl
import os
import shutil
import signal
import stat
import struct
import subprocess
import sys
import tempfile
import time

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from dat_tools import read_until, report, write_dat  # noqa: E402
from output_refusals import NOBODY, OTHER, ROOT, runnable  # noqa: E402

SECOND = 61234  # a second unprivileged runner, a uid of no account
RUN_ENV = dict(os.environ)
PROMPT = b"Check file exists and press enter or enter another file name: "
EARLIER = b"an earlier output of another user"
MESH = b"MESH2D\nE3T 1 1 2 3 1\nND 1 0 0 0\nND 2 1 0 0\nND 3 0 1 0\n"


def as_user(uid):
    """The words that run a command as the user."""
    return ["setpriv", "--reuid=%d" % uid, "--regid=%d" % uid, "--clear-groups"]


def new_folder(mode):
    folder = tempfile.mkdtemp(prefix="zorvel_placing_")
    os.chmod(folder, mode)
    return folder


def leftovers(folder):
    return [n for n in os.listdir(folder) if ".zorvel-" in n]


def others_file(path, data, mode=0o666):
    """A file of another user (daemon), of the mode."""
    with open(path, "wb") as f:
        f.write(data)
    os.chown(path, OTHER, OTHER)
    os.chmod(path, mode)


def distinct_input(path, k, nodes, steps):
    """A depth input whose values are its own (k), so that each run's output differs."""
    values = np.arange(nodes, dtype=np.float32) + np.float32(1000 * k)
    write_dat(path, "Depth", False, nodes, nodes - 1,
              [(float(t), [1] * (nodes - 1), values + np.float32(t)) for t in range(steps)])
    os.chmod(path, 0o644)


def concurrent_writes(zorvel, faults, runs=6, rounds=20, nodes=500000, steps=2):
    """Runs of two users writing into another user's shared.dat (mode 666) in a sticky folder at
    once, for many rounds: each ends with status 0 and the file is one run's whole output. The
    runs' outputs differ in size (a longer write begun first and ended last would keep the start
    of a shorter one), and they go on from a prompt at one moment, so that their writes meet."""
    folder = new_folder(0o1777)
    alone = new_folder(0o755)
    try:
        wanted = []
        for k in range(runs):
            name = "m%d_d.dat" % k
            distinct_input(os.path.join(folder, name), k, nodes, steps + k)
            shutil.copy(os.path.join(folder, name), alone)
            r = subprocess.run([zorvel, "-b", "-r0", name, "-out", "shared"], cwd=alone,
                               stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, env=RUN_ENV)
            if r.returncode != 0:
                faults.append("concurrent: the run of %s alone failed" % name)
                return
            wanted.append(open(os.path.join(alone, "shared.dat"), "rb").read())
        shared = os.path.join(folder, "shared.dat")
        others_file(shared, EARLIER)
        mixed = 0
        for _ in range(rounds):
            # Each run waits at the prompt for its input's name, so that all go on at one moment.
            procs = [subprocess.Popen(as_user(NOBODY if k % 2 == 0 else SECOND) +
                                      [zorvel, "-r0", "in%d_d.dat" % k, "-out", "shared"],
                                      cwd=folder, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                      stderr=subprocess.STDOUT, env=RUN_ENV) for k in range(runs)]
            seen = [read_until(p, [PROMPT]) for p in procs]
            for k, p in enumerate(procs):
                if PROMPT in seen[k]:
                    p.stdin.write(b"m%d_d.dat\n\n" % k)
                    p.stdin.flush()
            outs = [s + p.communicate(timeout=300)[0] for s, p in zip(seen, procs)]
            for p, out in zip(procs, outs):
                if p.returncode != 0:
                    faults.append("concurrent: a run ended %d: %r" % (p.returncode, out[-300:]))
            if open(shared, "rb").read() not in wanted:
                mixed += 1
            st = os.stat(shared)
            if st.st_uid != OTHER or stat.S_IMODE(st.st_mode) != 0o666:
                faults.append("concurrent: shared.dat is now owner %d, mode %o" % (st.st_uid, st.st_mode))
            if leftovers(folder):
                faults.append("concurrent: left %s" % leftovers(folder))
            if faults:
                break
        if mixed:
            faults.append("concurrent: shared.dat was no one run's whole output in %d of %d rounds"
                          % (mixed, rounds))
    finally:
        shutil.rmtree(folder, ignore_errors=True)
        shutil.rmtree(alone, ignore_errors=True)


def complete_output(zorvel, alone, words, stdin=b""):
    """The output o.dat of a run of the words alone in its own folder, or None when it fails."""
    r = subprocess.run([zorvel] + words + ["-out", "o.dat"], cwd=alone, input=stdin,
                       stdout=subprocess.DEVNULL, env=RUN_ENV)
    return open(os.path.join(alone, "o.dat"), "rb").read() if r.returncode == 0 else None


def holds_open_to_write(pid, path):
    """True when the process has the file open for writing, as it has while it waits for the
    file's lock (not a look at what is under the name, which opens it for no reading or writing)."""
    fds = "/proc/%d/fd" % pid
    try:
        for fd in os.listdir(fds):
            if os.path.realpath(os.path.join(fds, fd)) != path:
                continue
            with open("/proc/%d/fdinfo/%s" % (pid, fd)) as info:
                flags = next(int(line.split()[1], 8) for line in info if line.startswith("flags:"))
            if flags & (os.O_WRONLY | os.O_RDWR) and not flags & 0o10000000:  # O_PATH
                return True
    except (OSError, StopIteration):
        pass
    return False


def plant_link(folder, out):
    """Another user's symbolic link under the name."""
    os.symlink("elsewhere.dat", out)
    os.lchown(out, OTHER, OTHER)


def plant_folder(folder, out):
    os.mkdir(out)
    os.chown(out, OTHER, OTHER)


def plant_fifo(folder, out):
    os.mkfifo(out)
    os.chown(out, OTHER, OTHER)


def plant_input(folder, out):
    """A hard link of the run's input, made another user's writable file first."""
    source = os.path.join(folder, "t_d.dat")
    os.chown(source, OTHER, OTHER)
    os.chmod(source, 0o666)
    os.link(source, out)


def wait_for_open(p, path):
    """Waits (up to 30 s) until the run holds the file open to write it, as it does while it waits
    for its lock."""
    waited = 0
    while not holds_open_to_write(p.pid, path) and p.poll() is None and waited < 3000:
        time.sleep(0.01)
        waited += 1


def run_into_locked(zorvel, folder):
    """A run of -max as nobody into another user's o.dat (mode 666) of the sticky folder, which a
    reader's shared lock holds: (the reader's descriptor, the run), once the run has begun to
    wait for the lock."""
    depth_input(folder)
    out = os.path.join(folder, "o.dat")
    others_file(out, EARLIER)
    reader = os.open(out, os.O_RDONLY)
    fcntl.flock(reader, fcntl.LOCK_SH)
    p = subprocess.Popen(as_user(NOBODY) + [zorvel, "-b", "-max", "t_d.dat", "-out", "o.dat"], cwd=folder,
                         stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, env=RUN_ENV)
    wait_for_open(p, out)
    return reader, p


def changed_while_locked(zorvel, faults):
    """Another user's writable o.dat in a sticky folder, held by a reader's shared lock while the
    run waits to write into it; meanwhile the name changes, or the run is stopped:
      - deleted, moved away, or replaced by its owner's new file: status 0 and the output under
        the name (moved onto the free name, or written into the new file), the file moved away
        or replaced keeping its earlier bytes;
      - a hard link of a file of the runner's own elsewhere: the output is moved onto the name,
        which the runner may replace, and the runner's file keeps its contents;
      - a hard link of the run's input: "Output file is also an input file", the input untouched;
      - another user's link, a folder or a FIFO: status 1 and a line that names it, with the
        name as given;
      - SIGTERM: the run ends within two seconds with its line and status 143, o.dat as it was.
    """
    alone = new_folder(0o755)
    own = new_folder(0o755)
    try:
        depth_input(alone)
        complete = complete_output(zorvel, alone, ["-b", "-max", "t_d.dat"])
        if complete is None:
            faults.append("locked: the run alone failed")
            return 0
        mine = os.path.join(own, "mine.dat")
        put = b'ERROR - Unable to put the completed output under "o.dat": '

        def plant_own(folder, out):
            others_file(mine, b"a file of the runner's own")
            os.chown(mine, NOBODY, NOBODY)
            os.link(mine, out)

        # What happens under the name (None: a stop), the status, a line the console must hold,
        # and the owner of the completed output under the name (None: o.dat is not the output).
        cases = [("deleted", lambda f, o: os.remove(o), 0, None, NOBODY),
                 ("moved away", lambda f, o: os.rename(o, os.path.join(f, "o.old")), 0, None, NOBODY),
                 ("replaced by its owner", lambda f, o: (others_file(os.path.join(f, "new"), b"her rerun"),
                                                         os.rename(os.path.join(f, "new"), o)), 0, None, OTHER),
                 ("a hard link of the runner's own file", lambda f, o: (os.remove(o), plant_own(f, o)), 0, None,
                  NOBODY),
                 ("a hard link of the input", lambda f, o: (os.remove(o), plant_input(f, o)), 1,
                  b'ERROR - Output file is also an input file: "o.dat"', None),
                 ("another user's link", lambda f, o: (os.remove(o), plant_link(f, o)), 1,
                  put + b"another user's symbolic link is under the name.", None),
                 ("a folder", lambda f, o: (os.remove(o), plant_folder(f, o)), 1,
                  put + b"a folder is under the name.", None),
                 ("a FIFO", lambda f, o: (os.remove(o), plant_fifo(f, o)), 1,
                  put + b"another user's FIFO is under the name.", None),
                 ("SIGTERM", None, 128 + signal.SIGTERM, b"ERROR - Run interrupted by signal SIGTERM.", None)]
        for how, change, status, line, owner in cases:
            case = "while its lock is waited for, %s" % how
            folder = new_folder(0o1777)
            try:
                out = os.path.join(folder, "o.dat")
                reader, p = run_into_locked(zorvel, folder)
                input_before = open(os.path.join(folder, "t_d.dat"), "rb").read()
                if change is None:
                    stopped = time.time()
                    p.send_signal(signal.SIGTERM)
                else:
                    change(folder, out)
                    fcntl.flock(reader, fcntl.LOCK_UN)
                console = p.communicate(timeout=120)[0]
                if change is None and time.time() - stopped > 2.5:
                    faults.append("%s: the run ended %.1f s after the signal" % (case, time.time() - stopped))
                held = os.pread(reader, 1 << 20, 0)
                os.close(reader)
                if p.returncode != status or (line is not None and line not in console):
                    faults.append("%s: status %d, console ends %r" % (case, p.returncode, console[-300:]))
                if owner is not None:
                    if not os.path.isfile(out) or open(out, "rb").read() != complete:
                        faults.append("%s: o.dat is not the completed output" % case)
                    elif os.stat(out).st_uid != owner:
                        faults.append("%s: o.dat belongs to %d" % (case, os.stat(out).st_uid))
                if held != EARLIER:
                    faults.append("%s: the earlier file, no longer under the name or kept, was written" % case)
                if open(os.path.join(folder, "t_d.dat"), "rb").read() != input_before:
                    faults.append("%s: the input was written" % case)
                if os.path.exists(mine) and open(mine, "rb").read() != b"a file of the runner's own":
                    faults.append("%s: the runner's own file was written" % case)
                if leftovers(folder):
                    faults.append("%s: left %s" % (case, leftovers(folder)))
            finally:
                shutil.rmtree(folder, ignore_errors=True)
                if os.path.exists(mine):
                    os.remove(mine)
        return len(cases)
    finally:
        shutil.rmtree(alone, ignore_errors=True)
        shutil.rmtree(own, ignore_errors=True)


def two_outputs_one_file_while_locked(zorvel, faults):
    """-conv of two runs into another user's writable m01.xmdf and m02.xmdf (mode 666) in a sticky
    folder: while the run waits for the lock on m01.xmdf, m02.xmdf becomes a hard link of it. The
    run ends with the two-outputs line and status 1, the file holding m01's output alone."""
    case = "-conv, a hard link of the first output under the second's name"
    folder = new_folder(0o1777)
    try:
        for run in ("m01", "m02"):
            distinct_input(os.path.join(folder, run + "_d.dat"), int(run[-1]), 4, 2)
            others_file(os.path.join(folder, run + ".xmdf"), EARLIER)
        first = os.path.join(folder, "m01.xmdf")
        reader = os.open(first, os.O_RDONLY)
        fcntl.flock(reader, fcntl.LOCK_SH)
        p = subprocess.Popen(as_user(NOBODY) + [zorvel, "-b", "-conv", "m01_d.dat", "m02_d.dat"], cwd=folder,
                             stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, env=RUN_ENV)
        wait_for_open(p, first)
        os.remove(os.path.join(folder, "m02.xmdf"))
        os.link(first, os.path.join(folder, "m02.xmdf"))
        fcntl.flock(reader, fcntl.LOCK_UN)
        os.close(reader)
        console = p.communicate(timeout=120)[0]
        line = b'ERROR - Two outputs of the run stand for one file: "m01.xmdf" and "m02.xmdf"'
        if p.returncode != 1 or line not in console:
            faults.append("%s: status %d, console ends %r" % (case, p.returncode, console[-300:]))
        groups = subprocess.run(["h5ls", first], capture_output=True).stdout
        if b"\nm01 " not in b"\n" + groups or b"m02" in groups:
            faults.append("%s: m01.xmdf holds %r" % (case, groups))
        if leftovers(folder):
            faults.append("%s: left %s" % (case, leftovers(folder)))
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    return 1


def lock_wait_rounds(zorvel, faults):
    """Another user's o.dat in a sticky folder, always locked: every so often its owner puts a new
    locked file under the name and lets the one before go. Every 20 s: the run waits a minute in
    all, not a minute for each file, and ends with the locked line. Every 0.3 s: the run gives up
    after its rounds with a line that says the name kept changing."""
    cases = ((20.0, b"The file is locked by another process (waited a minute).", 55, 70),
             (0.3, b"what is under the name changed at each of 10 tries.", 0, 20))
    for every, line, least, most in cases:
        case = "a new locked file under the name every %g s" % every
        folder = new_folder(0o1777)
        try:
            out = os.path.join(folder, "o.dat")
            began = time.time()
            reader, p = run_into_locked(zorvel, folder)
            turn = time.time()
            while p.poll() is None and time.time() - began < 100:
                time.sleep(0.05)
                if time.time() - turn < every:
                    continue
                turn = time.time()
                newer = os.path.join(folder, "newer")
                others_file(newer, EARLIER)
                locked = os.open(newer, os.O_RDONLY)
                fcntl.flock(locked, fcntl.LOCK_SH)
                os.rename(newer, out)
                os.close(reader)
                reader = locked
            took = time.time() - began
            if p.poll() is None:
                p.kill()
            console = p.communicate(timeout=30)[0]
            os.close(reader)
            if p.returncode != 1 or line not in console or not least <= took <= most:
                faults.append("%s: status %d after %.0f s, console ends %r" % (case, p.returncode, took, console[-300:]))
            if open(out, "rb").read() != EARLIER or leftovers(folder):
                faults.append("%s: o.dat was written, or %s left" % (case, leftovers(folder)))
        finally:
            shutil.rmtree(folder, ignore_errors=True)
    return len(cases)


def changed_at_prompt(zorvel, faults, shim=None):
    """While the run waits at a prompt (the name of a missing mesh) in a sticky folder, another
    user's writable o.dat is deleted or moved away: the completed output is moved onto the name,
    and a file moved away is kept as it was. With the preloaded library that takes the name
    first, a file of the runner's made there in the moment of the move is replaced, as the
    runner's own, where the runner may write it, and kept where it may not (mode 444), the run
    ending in error. And where o.dat was free when the run began, another user's file that takes
    the name at the prompt is written into (its owner and mode kept) where the runner may write
    it (mode 666, or 222, which the runner may not read), and kept, the run ending in error, where
    it may not (mode 644); a hard link of the run's input that takes it ends the run with
    "Output file is also an input file", the input untouched."""
    alone = new_folder(0o755)
    try:
        write_dat(os.path.join(alone, "nomesh_h.dat"), "Water Level", False, 3, 1,
                  [(1.0, [1], [1.0, 2.0, 3.0]), (2.0, [1], [2.0, 3.0, 4.0])])
        with open(os.path.join(alone, "m.2dm"), "wb") as f:
            f.write(MESH)
        complete = complete_output(zorvel, alone, ["-max", "nomesh_h.dat"], b"m.2dm\n\n")
        if complete is None:
            faults.append("at a prompt: the run alone failed")
            return 0
        refusals = {"taken": b'ERROR - Unable to put the completed output under "o.dat": '
                             b'a file that the run may not write is under the name.',
                    "linked to the input": b'ERROR - Output file is also an input file: "o.dat"'}
        refusals["deleted"] = refusals["taken"]
        # What happens under the name at the prompt, the mode of a file that takes it (at the
        # prompt, or first in the moment of the move; None: none does), and the run's status.
        cases = [("deleted", None, 0), ("moved away", None, 0), ("taken", 0o666, 0), ("taken", 0o222, 0),
                 ("taken", 0o644, 1), ("linked to the input", None, 1)]
        if shim is not None:
            cases += [("deleted", 0o644, 0), ("deleted", 0o444, 1)]
        for how, taken, status in cases:
            if how == "taken":
                case = "a free name taken by another user's file of mode %o at the prompt" % taken
            elif how == "linked to the input":
                case = "a free name taken by a hard link of the input at the prompt"
            else:
                case = "earlier file %s at the prompt" % how
                if taken is not None:
                    case += ", a file of mode %o taking the name first" % taken
            folder = new_folder(0o1777)
            try:
                for name in ("nomesh_h.dat", "m.2dm"):
                    shutil.copy(os.path.join(alone, name), folder)
                    os.chmod(os.path.join(folder, name), 0o644)
                out = os.path.join(folder, "o.dat")
                if how in ("deleted", "moved away"):
                    others_file(out, EARLIER)
                env = RUN_ENV if how == "taken" or taken is None else dict(
                    RUN_ENV, LD_PRELOAD=shim, ZORVEL_TAKE_NAME_MODE="%o" % taken)
                p = subprocess.Popen(as_user(NOBODY) + [zorvel, "-max", "nomesh_h.dat", "-out", "o.dat"],
                                     cwd=folder, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.STDOUT, env=env)
                seen = read_until(p, [PROMPT])
                if PROMPT not in seen:
                    p.communicate(timeout=60)
                    faults.append("%s: no prompt, console %r" % (case, seen[-300:]))
                    continue
                if how == "deleted":
                    os.remove(out)
                elif how == "moved away":
                    os.rename(out, os.path.join(folder, "o.old"))
                elif how == "taken":
                    others_file(out, EARLIER, taken)
                else:
                    source = os.path.join(folder, "nomesh_h.dat")
                    os.chown(source, OTHER, OTHER)
                    os.chmod(source, 0o666)
                    os.link(source, out)
                console = seen + p.communicate(b"m.2dm\n\n", timeout=120)[0]
                if p.returncode != status or (status == 1 and refusals[how] not in console):
                    faults.append("%s: status %d, console ends %r" % (case, p.returncode, console[-300:]))
                # The file under the name at the end: the completed output, or the one that took
                # the name, of its owner (and, another user's, of its mode).
                want = complete if status == 0 else EARLIER if how == "taken" else b"taken first"
                owner, mode = (OTHER, taken) if how == "taken" else (NOBODY, None)
                if how == "linked to the input":
                    want, owner = open(os.path.join(alone, "nomesh_h.dat"), "rb").read(), OTHER
                if not os.path.exists(out) or open(out, "rb").read() != want:
                    faults.append("%s: o.dat is not %s" % (case, "the completed output" if status == 0
                                                           else "the file that took the name"))
                elif os.stat(out).st_uid != owner or mode not in (None, stat.S_IMODE(os.stat(out).st_mode)):
                    faults.append("%s: o.dat is owner %d, mode %o" % (case, os.stat(out).st_uid,
                                                                      stat.S_IMODE(os.stat(out).st_mode)))
                if how == "moved away" and open(os.path.join(folder, "o.old"), "rb").read() != EARLIER:
                    faults.append("%s: the file moved away was changed" % case)
                if leftovers(folder):
                    faults.append("%s: left %s" % (case, leftovers(folder)))
            finally:
                shutil.rmtree(folder, ignore_errors=True)
        return len(cases)
    finally:
        shutil.rmtree(alone, ignore_errors=True)


ACCESS_ACL = "system.posix_acl_access"
DEFAULT_ACL = "system.posix_acl_default"
USER_OBJ, USER, GROUP_OBJ, MASK, OTHER_ENTRY = 0x01, 0x02, 0x04, 0x10, 0x20
NO_ID = 0xFFFFFFFF


def acl(*entries):
    """An ACL as the kernel stores it in its extended attribute: (tag, permissions, id) entries."""
    return struct.pack("<I", 2) + b"".join(struct.pack("<HHI", tag, perm, ident) for tag, perm, ident in entries)


def takes_acls(folder):
    """True when the folder's file system keeps ACLs."""
    probe = os.path.join(folder, "probe")
    open(probe, "wb").close()
    try:
        os.setxattr(probe, ACCESS_ACL, acl((USER_OBJ, 6, NO_ID), (GROUP_OBJ, 4, NO_ID), (OTHER_ENTRY, 0, NO_ID)))
        return True
    except OSError as e:
        if e.errno in (errno.EOPNOTSUPP, errno.ENOTSUP):
            return False
        raise
    finally:
        os.remove(probe)


def access_acl(path):
    try:
        return os.getxattr(path, ACCESS_ACL)
    except OSError as e:
        if e.errno == errno.ENODATA:
            return None
        raise


def depth_input(folder):
    write_dat(os.path.join(folder, "t_d.dat"), "Depth", False, 3, 2,
              [(1.0, [1, 1], [1.0, 2.0, 3.0]), (2.0, [1, 1], [2.0, 3.0, 4.0])])
    os.chmod(os.path.join(folder, "t_d.dat"), 0o644)


def replace_output(zorvel, folder, prefix, case, faults):
    """Replaces o.dat by a run of -max (through prefix, as another user); its status and console
    checked."""
    r = subprocess.run(prefix + [zorvel, "-b", "-max", "t_d.dat", "-out", "o.dat"], cwd=folder,
                       stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, env=RUN_ENV)
    if r.returncode != 0:
        faults.append("%s: status %d, console ends %r" % (case, r.returncode, r.stdout[-300:]))
    return os.path.join(folder, "o.dat")


def access_carried(zorvel, faults):
    """The earlier file's access ACL carried over with its mode, a default ACL's gift taken back,
    and the earlier file's group kept (or, where the user may not give it, no group permissions)."""
    cases = 0
    folder = new_folder(0o755)
    try:
        if not takes_acls(folder):
            print("the file system of %s keeps no ACLs: the ACL cases are left out" % folder)
        else:
            # Mode 660, whose ACL gives its group read only and a named user read-write.
            case = "earlier ACL"
            depth_input(folder)
            out = os.path.join(folder, "o.dat")
            with open(out, "wb") as f:
                f.write(EARLIER)
            os.setxattr(out, ACCESS_ACL, acl((USER_OBJ, 6, NO_ID), (USER, 6, 4242), (GROUP_OBJ, 4, NO_ID),
                                             (MASK, 6, NO_ID), (OTHER_ENTRY, 0, NO_ID)))
            before = (access_acl(out), stat.S_IMODE(os.stat(out).st_mode))
            replace_output(zorvel, folder, [], case, faults)
            after = (access_acl(out), stat.S_IMODE(os.stat(out).st_mode))
            if open(out, "rb").read() == EARLIER or after != before:
                faults.append("%s: ACL and mode %r, were %r" % (case, after, before))
            cases += 1

            # A folder whose default ACL gives a named user read-write, over an earlier file of
            # mode 640 without an ACL.
            case = "default ACL"
            shutil.rmtree(folder)
            folder = new_folder(0o755)
            depth_input(folder)
            out = os.path.join(folder, "o.dat")
            with open(out, "wb") as f:
                f.write(EARLIER)
            os.chmod(out, 0o640)
            os.setxattr(folder, DEFAULT_ACL, acl((USER_OBJ, 7, NO_ID), (USER, 6, 4242), (GROUP_OBJ, 5, NO_ID),
                                                 (MASK, 7, NO_ID), (OTHER_ENTRY, 5, NO_ID)))
            replace_output(zorvel, folder, [], case, faults)
            after = (access_acl(out), stat.S_IMODE(os.stat(out).st_mode))
            if open(out, "rb").read() == EARLIER or after != (None, 0o640):
                faults.append("%s: ACL and mode %r, were no ACL and 640" % (case, after))
            cases += 1
        if not ROOT:
            return cases
        # An earlier file of another group: kept by root, who may give it; the group permissions
        # dropped for nobody, who may not.
        for who, prefix, owner, mode, want in (("root", [], 0, 0o640, (4243, 0o640)),
                                              ("nobody", as_user(NOBODY), NOBODY, 0o664, (NOBODY, 0o604)),
                                              ("root, setuid and setgid", [], NOBODY, 0o6755, (4243, 0o755))):
            case = "earlier group, run by %s" % who
            shutil.rmtree(folder)
            folder = new_folder(0o777)
            depth_input(folder)
            out = os.path.join(folder, "o.dat")
            with open(out, "wb") as f:
                f.write(EARLIER)
            os.chown(out, owner, 4243)
            os.chmod(out, mode)
            replace_output(zorvel, folder, prefix, case, faults)
            st = os.stat(out)
            if open(out, "rb").read() == EARLIER or (st.st_gid, stat.S_IMODE(st.st_mode)) != want:
                faults.append("%s: group %d, mode %o" % (case, st.st_gid, stat.S_IMODE(st.st_mode)))
            cases += 1
        return cases
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def without_proc(prefix):
    """The words that run a command in a mount namespace of its own whose /proc is empty, as the
    user of the prefix."""
    return ["unshare", "--mount", "--propagation", "private", "--", "sh", "-c",
            'mount -t tmpfs none /proc && exec "$0" "$@"'] + prefix


def access_without_proc(zorvel, faults):
    """Without /proc: the folder of o.dat (mode 640, no ACL) moved away while the run waits at a
    prompt, and a file with an ACL for another user put where o.dat was. The output takes the
    mode of the real earlier file and no ACL. And an earlier file of nobody's that nobody may
    write but not read (mode 260): its ACL cannot be read, so the output gives group and others
    nothing (mode 200)."""
    top = new_folder(0o755)
    try:
        if not takes_acls(top):
            print("the file system of %s keeps no ACLs: the cases without /proc are left out" % top)
            return 0
        case = "without /proc, the folder moved at a prompt"
        folder = os.path.join(top, "f")
        os.mkdir(folder)
        write_dat(os.path.join(folder, "nomesh_h.dat"), "Water Level", False, 3, 1,
                  [(1.0, [1], [1.0, 2.0, 3.0]), (2.0, [1], [2.0, 3.0, 4.0])])
        out = os.path.join(folder, "o.dat")
        with open(out, "wb") as f:
            f.write(EARLIER)
        os.chmod(out, 0o640)
        p = subprocess.Popen(without_proc([zorvel, "-max", "nomesh_h.dat", "-out", "o.dat"]), cwd=folder,
                             stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, env=RUN_ENV)
        seen = read_until(p, [PROMPT])
        moved = folder + ".old"
        os.rename(folder, moved)
        os.mkdir(folder)
        with open(out, "wb") as f:
            f.write(b"a newcomer")
        os.setxattr(out, ACCESS_ACL, acl((USER_OBJ, 6, NO_ID), (USER, 6, 4242), (GROUP_OBJ, 4, NO_ID),
                                         (MASK, 6, NO_ID), (OTHER_ENTRY, 4, NO_ID)))
        with open(os.path.join(moved, "m.2dm"), "wb") as f:
            f.write(MESH)
        console = seen + p.communicate(b"m.2dm\n\n", timeout=120)[0]
        result = os.path.join(moved, "o.dat")
        after = (access_acl(result), stat.S_IMODE(os.stat(result).st_mode))
        if PROMPT not in seen or p.returncode != 0 or open(result, "rb").read() == EARLIER:
            faults.append("%s: status %s, console ends %r" % (case, p.returncode, console[-300:]))
        elif after != (None, 0o640):
            faults.append("%s: ACL and mode %r, the earlier file had no ACL and 640" % (case, after))

        case = "without /proc, an earlier file nobody may not read"
        folder = os.path.join(top, "g")
        os.mkdir(folder)
        os.chown(folder, NOBODY, NOBODY)
        depth_input(folder)
        out = os.path.join(folder, "o.dat")
        with open(out, "wb") as f:
            f.write(EARLIER)
        os.chown(out, NOBODY, NOBODY)
        os.chmod(out, 0o260)
        replace_output(zorvel, folder, without_proc(as_user(NOBODY)), case, faults)
        mode = stat.S_IMODE(os.stat(out).st_mode)
        if mode != 0o200 or access_acl(out) is not None:
            faults.append("%s: mode %o, ACL %r" % (case, mode, access_acl(out)))
        return 2
    finally:
        shutil.rmtree(top, ignore_errors=True)


def main():
    args = [a for a in sys.argv[1:] if a not in ("--sanitized", "--lock-rounds")]
    sanitized = "--sanitized" in sys.argv[1:]
    # The rounds of a lock wait take a minute: a run of their own, beside the others.
    rounds_alone = "--lock-rounds" in sys.argv[1:]
    zorvel = os.path.abspath(args[0])
    shim = os.path.abspath(args[1]) if len(args) > 1 else None
    if not ROOT:
        faults = []
        cases = 0 if rounds_alone else access_carried(zorvel, faults)
        print("not root: the runs of other users are left out")
        return report(faults, cases)
    shelf = tempfile.mkdtemp(prefix="zorvel_placing_bin_")
    try:
        zorvel, env = runnable(zorvel, shelf)
        RUN_ENV.update(env)
        if shim is not None:
            shim = shutil.copy(shim, shelf)
        faults = []
        if rounds_alone:
            return report(faults, lock_wait_rounds(zorvel, faults))
        cases = 0
        concurrent_writes(zorvel, faults)
        cases += 1
        cases += changed_at_prompt(zorvel, faults, shim)
        cases += changed_while_locked(zorvel, faults)
        cases += two_outputs_one_file_while_locked(zorvel, faults)
        cases += access_carried(zorvel, faults)
        if not sanitized:
            cases += access_without_proc(zorvel, faults)
        return report(faults, cases)
    finally:
        shutil.rmtree(shelf, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
