#!/usr/bin/python3
"""Where an output lands, read from real runs:
  - two outputs of one run whose final names stand for one file (links, "..", two spellings)
    are refused where the second is begun: status 1, an "ERROR - " line naming both, the links
    and the file they lead to as they were;
  - a link in a sticky folder that anyone may write is followed only when the user or the
    folder's owner owns it, whatever fs.protected_symlinks says (as root: a link of another
    user leading to a file of root's is refused before the work, the link and its target
    untouched);
  - an output's folder is held from where the output is begun: a folder renamed (and a new one
    made under its name) while the run waits at a prompt gets the output where it now is, and
    no temporary file is left anywhere;
  - a working folder deeper than a path can name takes its outputs.

Usage: output_targets.py ZORVEL FIXTURES_FOLDER
"""
import os
import shutil
import stat
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from dat_tools import read_until, report, write_dat  # noqa: E402

ROOT = os.geteuid() == 0
OTHER = 1  # another user: daemon
PROMPT = b"Check file exists and press enter or enter another file name: "
EARLIER = b"an earlier file"
MESH = b"MESH2D\nE3T 1 1 2 3 1\nND 1 0.0 0.0 0.0\nND 2 1.0 0.0 0.0\nND 3 0.0 1.0 0.0\n"


def snapshot(folder):
    """Every entry under the folder: a link's target and owner, a file's bytes."""
    out = {}
    for top, dirs, files in os.walk(folder):
        for name in dirs + files:
            path = os.path.join(top, name)
            st = os.lstat(path)
            rel = os.path.relpath(path, folder)
            if stat.S_ISLNK(st.st_mode):
                out[rel] = ("link", os.readlink(path), st.st_uid)
            elif stat.S_ISREG(st.st_mode):
                out[rel] = ("file", open(path, "rb").read())
            else:
                out[rel] = ("folder",)
    return out


def depth_input(path):
    write_dat(path, "Depth", False, 3, 1, [(1.0, [1], [1.0, 2.0, 3.0]), (2.0, [1], [2.0, 3.0, 4.0])])


def run(zorvel, folder, words):
    r = subprocess.run([zorvel, "-b"] + words, cwd=folder, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                       stderr=subprocess.PIPE, timeout=120)
    return r.returncode, r.stdout + r.stderr


def temporaries(folder):
    return [os.path.join(top, n) for top, _, files in os.walk(folder) for n in files if ".zorvel-" in n]


def two_outputs_one_file(zorvel, fixtures, faults):
    """-conv of an ".xmdf" with two type outputs leading to one file, -xnfo of two inputs whose
    listings lead to one file, and -conv of ".dat" files of two runs whose ".xmdf" outputs lead
    to one file that is there already."""
    cases = [
        ("-conv, two links", ["-conv", "r.xmdf"], {"r_h.dat": "t.dat", "r_d.dat": "t.dat"},
         [("conv_a.xmdf", "r.xmdf")], ("r_h.dat", "r_d.dat")),
        ("-conv, a link through ..", ["-conv", "r.xmdf"], {"r_d.dat": "sub/../r_h.dat"},
         [("conv_a.xmdf", "r.xmdf")], ("r_h.dat", "r_d.dat")),
        ("-xnfo, two links", ["-xnfo", "a.xmdf", "b.xmdf"],
         {"a.xmdf_xmdf_info.txt": "list.txt", "b.xmdf_xmdf_info.txt": "./list.txt"},
         [("drv_x.xmdf", "a.xmdf"), ("drv_x.xmdf", "b.xmdf")], ("a.xmdf_xmdf_info.txt", "b.xmdf_xmdf_info.txt")),
        ("-conv of .dat files, a link to an earlier .xmdf", ["-conv", "sub/m01_h.dat", "t/m02_d.dat"],
         {"sub/m01.xmdf": "../t/m02.xmdf"}, [("conv_m01_h.dat", "sub/m01_h.dat"), ("conv_m01_d.dat", "t/m02_d.dat")],
         ("sub/m01.xmdf", "t/m02.xmdf")),
    ]
    for case, words, links, inputs, names in cases:
        folder = tempfile.mkdtemp(prefix="zorvel_targets_")
        try:
            os.mkdir(os.path.join(folder, "sub"))
            os.mkdir(os.path.join(folder, "t"))
            with open(os.path.join(folder, "t", "m02.xmdf"), "wb") as f:
                f.write(EARLIER)
            for fixture, target in inputs:
                shutil.copyfile(os.path.join(fixtures, fixture), os.path.join(folder, target))
            for link, target in links.items():
                os.symlink(target, os.path.join(folder, link))
            with open(os.path.join(folder, "t.dat"), "wb") as f:
                f.write(EARLIER)
            before = snapshot(folder)
            status, out = run(zorvel, folder, words)
            line = ('ERROR - Two outputs of the run stand for one file: "%s" and "%s"' % names).encode()
            if status != 1 or line not in out:
                faults.append("%s: status %d, console ends %r" % (case, status, out[-300:]))
            after = snapshot(folder)
            if after != before:
                faults.append("%s: changed %s" % (case, sorted(k for k in set(before) | set(after)
                                                               if before.get(k) != after.get(k))))
        finally:
            shutil.rmtree(folder, ignore_errors=True)
    return len(cases)


def planted_links(zorvel, faults):
    """Links under an output's name in a sticky folder that anyone may write, as root: one of
    another user's is refused; one of root's own, and one of the folder's owner, are followed."""
    if not ROOT:
        return 0
    cases = [
        ("another user's link", 0, OTHER, False),
        ("the user's own link", 0, 0, True),
        ("the folder owner's link", OTHER, OTHER, True),
    ]
    for case, folder_owner, link_owner, followed in cases:
        top = tempfile.mkdtemp(prefix="zorvel_targets_")
        try:
            shared = os.path.join(top, "shared")
            kept = os.path.join(top, "kept")
            os.mkdir(shared)
            os.chown(shared, folder_owner, folder_owner)
            os.chmod(shared, 0o1777)
            os.mkdir(kept)
            precious = os.path.join(kept, "precious.conf")
            with open(precious, "wb") as f:
                f.write(EARLIER)
            os.chmod(precious, 0o600)
            link = os.path.join(shared, "result.dat")
            os.symlink(precious, link)
            os.lchown(link, link_owner, link_owner)
            depth_input(os.path.join(kept, "a_d.dat"))
            before = snapshot(top)
            status, out = run(zorvel, kept, ["-max", "a_d.dat", "-out", link])
            after = snapshot(top)
            if followed:
                if status != 0 or open(precious, "rb").read() == EARLIER or not os.path.islink(link):
                    faults.append("%s: status %d, the link's target not replaced" % (case, status))
            else:
                if status != 1 or b"Can't open: " + link.encode() not in out:
                    faults.append("%s: status %d, console ends %r" % (case, status, out[-300:]))
                if after != before:
                    faults.append("%s: changed %s" % (case, sorted(k for k in set(before) | set(after)
                                                                   if before.get(k) != after.get(k))))
            if temporaries(top):
                faults.append("%s: temporary files left %s" % (case, temporaries(top)))
        finally:
            shutil.rmtree(top, ignore_errors=True)
    return len(cases)


def folder_moved(zorvel, faults):
    """-max of a water level whose mesh is missing, -out sub/o.dat: while the run waits for the
    mesh, sub is renamed to sub.old and a new sub made; then the mesh is made and Enter pressed."""
    case = "folder moved at a prompt"
    folder = tempfile.mkdtemp(prefix="zorvel_targets_")
    try:
        write_dat(os.path.join(folder, "w_h.dat"), "Water Level", False, 3, 1,
                  [(1.0, [1], [1.0, 2.0, 3.0]), (2.0, [1], [2.0, 3.0, 4.0])])
        sub = os.path.join(folder, "sub")
        os.mkdir(sub)
        with open(os.path.join(sub, "o.dat"), "wb") as f:
            f.write(EARLIER)
        p = subprocess.Popen([zorvel, "-b", "-max", "w_h.dat", "-out", "sub/o.dat"], cwd=folder,
                             stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        seen = read_until(p, [PROMPT])
        os.rename(sub, sub + ".old")
        os.mkdir(sub)
        with open(os.path.join(folder, "w.2dm"), "wb") as f:
            f.write(MESH)
        rest, _ = p.communicate(b"\n", timeout=120)
        moved = os.path.join(folder, "sub.old", "o.dat")
        if PROMPT not in seen or p.returncode != 0:
            faults.append("%s: status %s, console ends %r" % (case, p.returncode, (seen + rest)[-300:]))
        elif not os.path.exists(moved) or open(moved, "rb").read() == EARLIER:
            faults.append("%s: the output is not in the folder it was begun in" % case)
        if os.listdir(sub):
            faults.append("%s: the new folder holds %s" % (case, os.listdir(sub)))
        if temporaries(folder):
            faults.append("%s: temporary files left %s" % (case, temporaries(folder)))
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    return 1


def deep_folder(zorvel, fixtures, faults):
    """A working folder 5,000 bytes deep: a ".dat", an ".xmdf" and an EnSight set written there
    by relative names."""
    case = "deep folder"
    top = tempfile.mkdtemp(prefix="zorvel_targets_")
    parts = ["d" * 200 + str(i) for i in range(25)]
    fd = os.open(top, os.O_RDONLY)
    try:
        for part in parts:
            os.mkdir(part, dir_fd=fd)
            inner = os.open(part, os.O_RDONLY, dir_fd=fd)
            os.close(fd)
            fd = inner
        for fixture, name in (("ens_dat.2dm", "run.2dm"), ("ens_dat_h.dat", "run_h.dat")):
            data = open(os.path.join(fixtures, fixture), "rb").read()
            out = os.open(name, os.O_WRONLY | os.O_CREAT, 0o644, dir_fd=fd)
            os.write(out, data)
            os.close(out)

        def enter():
            os.chdir(top)
            for part in parts:
                os.chdir(part)

        for words, output in ((["-max", "run_h.dat"], "run_h(maxmax).dat"),
                              (["-max", "run_h.dat", "-out", "o.xmdf"], "o.xmdf"),
                              (["-ensight", "run_h.dat"], "run.2dm.case")):
            r = subprocess.run([zorvel, "-b"] + words, preexec_fn=enter, stdin=subprocess.DEVNULL,
                               stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=120)
            names = os.listdir(fd)
            if r.returncode != 0 or output not in names:
                faults.append("%s, %s: status %d, console ends %r" % (case, words[0], r.returncode, r.stdout[-200:]))
            if [n for n in names if ".zorvel-" in n]:
                faults.append("%s, %s: temporary files left" % (case, words[0]))
    finally:
        os.close(fd)
        subprocess.run(["rm", "-rf", top])
    return 1


def main():
    zorvel = os.path.abspath(sys.argv[1])
    fixtures = os.path.abspath(sys.argv[2])
    faults = []
    cases = two_outputs_one_file(zorvel, fixtures, faults)
    cases += planted_links(zorvel, faults)
    cases += folder_moved(zorvel, faults)
    cases += deep_folder(zorvel, fixtures, faults)
    return report(faults, cases)


if __name__ == "__main__":
    sys.exit(main())
