#!/usr/bin/python3
"""How a completed output takes the place of the earlier file under its name:
  - in a sticky shared folder, runs of two users writing into another user's writable file at
    once each end with status 0, and the file always holds one run's whole output (its owner
    and mode kept);
  - such an earlier file deleted, or moved away, while the run waits at a prompt takes the
    completed output by a move onto the name; a file moved away is left as it was; another
    user's file that takes a free name while the run waits at a prompt is written into where
    the runner may write it, and kept (the run ending in error) where it may not;
  - such an earlier file deleted, moved away or replaced by its owner while the run waits for
    another program's lock on it: the output goes under the name (into the owner's new file),
    never into the file under another name;
  - a replacement grants no one more than the earlier file did: it takes that file's access
    ACL, or none where the folder's default ACL would give it one, its group, or where the
    user may not give it that group, no group permissions, and never a setuid or setgid bit;
    without /proc (a mount namespace that has none; not in the sanitizer tree, whose runtime
    needs it) that access is read from the earlier file itself, not from a name that a moved
    folder left to another file.
The runs of other users go as unprivileged users (nobody, and a second uid, through setpriv);
without root these cases are left out, and so are the ACL cases on a file system without ACLs.

Usage: output_placing.py ZORVEL [TAKE_NAME_FIRST_LIBRARY] [--sanitized]
"""
import errno
import fcntl
import os
import shutil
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


def holds_open(pid, path):
    """True when the process has the file open."""
    fds = "/proc/%d/fd" % pid
    try:
        return any(os.path.realpath(os.path.join(fds, fd)) == path for fd in os.listdir(fds))
    except OSError:
        return False


def earlier_changed_while_locked(zorvel, faults):
    """Another user's writable o.dat in a sticky folder, held by a reader's shared lock while the
    run waits to write into it; meanwhile its owner deletes it, moves it away, or replaces it with
    a new file of her own. The run ends with status 0 and its output under the name: moved onto
    the free name, or written into the new file; the file moved away or replaced keeps its
    earlier bytes."""
    alone = new_folder(0o755)
    try:
        depth_input(alone)
        complete = complete_output(zorvel, alone, ["-b", "-max", "t_d.dat"])
        if complete is None:
            faults.append("locked: the run alone failed")
            return 0
        cases = (("deleted", NOBODY), ("moved away", NOBODY), ("replaced by its owner", OTHER))
        for how, owner in cases:
            case = "earlier file %s while its lock is waited for" % how
            folder = new_folder(0o1777)
            try:
                depth_input(folder)
                out = os.path.join(folder, "o.dat")
                others_file(out, EARLIER)
                reader = os.open(out, os.O_RDONLY)
                fcntl.flock(reader, fcntl.LOCK_SH)
                p = subprocess.Popen(as_user(NOBODY) + [zorvel, "-b", "-max", "t_d.dat", "-out", "o.dat"],
                                     cwd=folder, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                     stderr=subprocess.STDOUT, env=RUN_ENV)
                waited = 0
                while not holds_open(p.pid, out) and p.poll() is None and waited < 3000:
                    time.sleep(0.01)
                    waited += 1
                if how == "deleted":
                    os.remove(out)
                elif how == "moved away":
                    os.rename(out, os.path.join(folder, "o.old"))
                else:
                    others_file(os.path.join(folder, "new"), b"her rerun")
                    os.rename(os.path.join(folder, "new"), out)
                fcntl.flock(reader, fcntl.LOCK_UN)
                console = p.communicate(timeout=120)[0]
                held = os.pread(reader, 1 << 20, 0)
                os.close(reader)
                if p.returncode != 0:
                    faults.append("%s: status %d, console ends %r" % (case, p.returncode, console[-300:]))
                if not os.path.exists(out) or open(out, "rb").read() != complete:
                    faults.append("%s: o.dat is not the completed output" % case)
                elif os.stat(out).st_uid != owner:
                    faults.append("%s: o.dat belongs to %d" % (case, os.stat(out).st_uid))
                if held != EARLIER:
                    faults.append("%s: the file no longer under the name was written" % case)
                if leftovers(folder):
                    faults.append("%s: left %s" % (case, leftovers(folder)))
            finally:
                shutil.rmtree(folder, ignore_errors=True)
        return len(cases)
    finally:
        shutil.rmtree(alone, ignore_errors=True)


def changed_at_prompt(zorvel, faults, shim=None):
    """While the run waits at a prompt (the name of a missing mesh) in a sticky folder, another
    user's writable o.dat is deleted or moved away: the completed output is moved onto the name,
    and a file moved away is kept as it was. With the preloaded library that takes the name
    first, a file of the runner's made there in the moment of the move is written into where the
    runner may write it, and never replaced: where it may not (mode 444), the run ends in error.
    And where o.dat was free when the run began, another user's file that takes the name at the
    prompt is written into (its owner and mode kept) where the runner may write it (mode 666),
    and kept, the run ending in error, where it may not (mode 644)."""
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
        refusal = b'ERROR - Unable to write the completed output into "%s/o.dat": Permission denied.'
        # What happens under the name at the prompt, the mode of a file that takes it (at the
        # prompt, or first in the moment of the move; None: none does), and the run's status.
        cases = [("deleted", None, 0), ("moved away", None, 0), ("taken", 0o666, 0), ("taken", 0o644, 1)]
        if shim is not None:
            cases += [("deleted", 0o644, 0), ("deleted", 0o444, 1)]
        for how, taken, status in cases:
            if how == "taken":
                case = "a free name taken by another user's file of mode %o at the prompt" % taken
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
                if how != "taken":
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
                else:
                    others_file(out, EARLIER, taken)
                console = seen + p.communicate(b"m.2dm\n\n", timeout=120)[0]
                if p.returncode != status or (status == 1 and refusal % folder.encode() not in console):
                    faults.append("%s: status %d, console ends %r" % (case, p.returncode, console[-300:]))
                # The file under the name at the end: the completed output, or the one that took
                # the name, of its owner (and, another user's, of its mode).
                want = complete if status == 0 else EARLIER if how == "taken" else b"taken first"
                owner, mode = (OTHER, taken) if how == "taken" else (NOBODY, None)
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
    args = [a for a in sys.argv[1:] if a != "--sanitized"]
    sanitized = "--sanitized" in sys.argv[1:]
    zorvel = os.path.abspath(args[0])
    shim = os.path.abspath(args[1]) if len(args) > 1 else None
    if not ROOT:
        faults = []
        cases = access_carried(zorvel, faults)
        print("not root: the runs of other users are left out")
        return report(faults, cases)
    shelf = tempfile.mkdtemp(prefix="zorvel_placing_bin_")
    try:
        zorvel, env = runnable(zorvel, shelf)
        RUN_ENV.update(env)
        if shim is not None:
            shim = shutil.copy(shim, shelf)
        faults = []
        cases = 0
        concurrent_writes(zorvel, faults)
        cases += 1
        cases += changed_at_prompt(zorvel, faults, shim)
        cases += earlier_changed_while_locked(zorvel, faults)
        cases += access_carried(zorvel, faults)
        if not sanitized:
            cases += access_without_proc(zorvel, faults)
        return report(faults, cases)
    finally:
        shutil.rmtree(shelf, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
