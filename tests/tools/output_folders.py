#!/usr/bin/python3
"""How a run knows the folder its outputs fall in:
  - -conv groups its ".dat" inputs by what their folder is, not by how it is reached: through a
    link or a bind mount (in a mount namespace of the test's own) one folder takes one ".xmdf";
  - in a folder that ignores letter case (an exFAT image mounted through FUSE), names equal but
    for case are one file: -conv M01_H.DAT m01_d.dat writes one file holding both datasets in
    one group, also over an earlier m01.xmdf, and so does -conv SUB/m01_h.dat sub/m01_d.dat
    (exFAT through FUSE gives the two spellings of a folder two identities); an output named as an input but for case ends the
    run with "Output file is also an input file", the input kept (exFAT through FUSE gives the
    two spellings two identities); two listings of -xnfo that would fall on one file end the
    run with the two-outputs line before anything is written; in a folder that tells case apart
    the same -conv writes two files.
A machine that cannot mount the image (no root, no loop device or FUSE, exfat-fuse missing)
leaves the exFAT cases out and says so; one without mount namespaces leaves out the bind mount.

Usage: output_folders.py ZORVEL FIXTURES_FOLDER
"""
import os
import shutil
import subprocess
import sys
import tempfile

import h5py

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from dat_tools import report  # noqa: E402

TWO_OUTPUTS = b'ERROR - Two outputs of the run stand for one file: "a.xmdf_xmdf_info.txt" and "A.XMDF_xmdf_info.txt"'
EARLIER = b"an earlier file"


def datasets(path):
    """The dataset paths of an ".xmdf" file below its groups' folders (group/folder/dataset)."""
    names = []
    with h5py.File(path, "r") as f:
        f.visit(names.append)
    return sorted(n for n in names if n.count("/") == 2 and not n.split("/")[1] == "PROPERTIES")


def run(zorvel, folder, words, prefix=()):
    return subprocess.run(list(prefix) + [zorvel, "-b"] + words, cwd=folder, stdin=subprocess.DEVNULL,
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=120)


def two_runs(fixtures, folder, h_name, d_name):
    shutil.copyfile(os.path.join(fixtures, "conv_m01_h.dat"), os.path.join(folder, h_name))
    shutil.copyfile(os.path.join(fixtures, "conv_m01_d.dat"), os.path.join(folder, d_name))


def one_run_in_one_file(case, r, folder, name, group, faults):
    """The run ended with status 0 and the folder holds one ".xmdf", under the name, with the
    water levels and the depths in one group."""
    xmdf = [n for n in os.listdir(folder) if n.lower().endswith(".xmdf")]
    if r.returncode != 0 or xmdf != [name]:
        faults.append("%s: status %d, the folder holds %s, console ends %r" % (case, r.returncode, xmdf, r.stdout[-300:]))
        return
    want = ["%s/Maximums/Water Level" % group, "%s/Temporal/Depth" % group, "%s/Temporal/Water Level" % group]
    if datasets(os.path.join(folder, name)) != want:
        faults.append("%s: %s holds %s" % (case, name, datasets(os.path.join(folder, name))))


def reached_two_ways(zorvel, fixtures, faults):
    """A folder reached through a link, and through a bind mount: one -conv output."""
    cases = 0
    for how in ("link", "bind mount"):
        case = "-conv of one run through a %s of its folder" % how
        top = tempfile.mkdtemp(prefix="zorvel_folders_")
        try:
            os.mkdir(os.path.join(top, "real"))
            two_runs(fixtures, os.path.join(top, "real"), "m01_h.dat", "m01_d.dat")
            prefix = ()
            if how == "link":
                os.symlink("real", os.path.join(top, "view"))
            else:
                os.mkdir(os.path.join(top, "view"))
                prefix = ("unshare", "--mount", "--propagation", "private", "--", "sh", "-c",
                          'mount --bind real view && exec "$0" "$@"')
                probe = subprocess.run(list(prefix) + ["true"], cwd=top, capture_output=True)
                if probe.returncode != 0:
                    print("no mount namespace here (%s): the bind mount case is left out" % probe.stderr.strip())
                    continue
            r = run(zorvel, top, ["-conv", "real/m01_h.dat", "view/m01_d.dat"], prefix)
            one_run_in_one_file(case, r, os.path.join(top, "real"), "m01.xmdf", "m01", faults)
            cases += 1
        finally:
            shutil.rmtree(top, ignore_errors=True)
    return cases


class ExfatFolder:
    """An exFAT image mounted through FUSE on a loop device, for the span of a with block; None
    from enter() when this machine cannot mount one (the reason printed)."""

    def __enter__(self):
        self.top = tempfile.mkdtemp(prefix="zorvel_exfat_")
        self.image = os.path.join(self.top, "image")
        self.mount = os.path.join(self.top, "mnt")
        self.device = None
        self.mounted = False
        os.mkdir(self.mount)
        try:
            if os.geteuid() != 0:
                raise OSError("not root")
            with open(self.image, "wb") as f:
                f.truncate(32 << 20)
            for words in (["mkfs.exfat", self.image],):
                subprocess.run(words, check=True, capture_output=True)
            self.device = subprocess.run(["losetup", "-f", "--show", self.image], check=True,
                                         capture_output=True, text=True).stdout.strip()
            subprocess.run(["mount.exfat-fuse", self.device, self.mount], check=True, capture_output=True)
            self.mounted = True
            return self.mount
        except (OSError, subprocess.CalledProcessError) as e:
            print("no exFAT folder on this machine (%s): the cases of a folder that ignores case are left out"
                  % (e.stderr.strip() if getattr(e, "stderr", None) else e))
            return None

    def __exit__(self, *exc):
        if self.mounted:
            subprocess.run(["umount", self.mount])
        if self.device:
            subprocess.run(["losetup", "-d", self.device])
        shutil.rmtree(self.top, ignore_errors=True)


def letter_case(zorvel, fixtures, faults):
    """Names equal but for case, in a folder that ignores case and in one that does not."""
    cases = 0
    with ExfatFolder() as exfat:
        if exfat is not None:
            # The words, the folder of the inputs (from the run's), an earlier m01.xmdf there, and
            # the group of the one output.
            for words, sub, earlier, group in ((["M01_H.DAT", "m01_d.dat"], ".", False, "M01"),
                                               (["M01_H.DAT", "m01_d.dat"], ".", True, "M01"),
                                               (["SUB/m01_h.dat", "sub/m01_d.dat"], "sub", False, "m01")):
                case = "-conv %s on exFAT" % " ".join(words) + (", over an earlier m01.xmdf" if earlier else "")
                top = os.path.join(exfat, "run%d" % cases)
                folder = os.path.join(top, sub)
                os.makedirs(folder)
                two_runs(fixtures, folder, "m01_h.dat", "m01_d.dat")
                if earlier:
                    with open(os.path.join(folder, "m01.xmdf"), "wb") as f:
                        f.write(EARLIER)
                r = run(zorvel, top, ["-conv"] + words)
                # The name the folder keeps is its own affair: the one file holds both.
                names = [n for n in os.listdir(folder) if n.lower() == "m01.xmdf"]
                one_run_in_one_file(case, r, folder, names[0] if names else "m01.xmdf", group, faults)
                cases += 1

            case = "-k1 m01_h.dat -out M01_H on exFAT"
            folder = os.path.join(exfat, "input")
            os.mkdir(folder)
            two_runs(fixtures, folder, "m01_h.dat", "m01_d.dat")
            before = open(os.path.join(folder, "m01_h.dat"), "rb").read()
            r = run(zorvel, folder, ["-k1", "m01_h.dat", "-out", "M01_H"])
            line = b'ERROR - Output file is also an input file: "M01_H.dat"'
            names = sorted(os.listdir(folder))
            if r.returncode != 1 or line not in r.stdout or names != ["m01_d.dat", "m01_h.dat"] or \
                    open(os.path.join(folder, "m01_h.dat"), "rb").read() != before:
                faults.append("%s: status %d, the folder holds %s, console ends %r"
                              % (case, r.returncode, names, r.stdout[-300:]))
            cases += 1

            case = "-xnfo a.xmdf A.XMDF on exFAT"
            folder = os.path.join(exfat, "listing")
            os.mkdir(folder)
            shutil.copyfile(os.path.join(fixtures, "conv_a.xmdf"), os.path.join(folder, "a.xmdf"))
            with open(os.path.join(folder, "a.xmdf_xmdf_info.txt"), "wb") as f:
                f.write(EARLIER)
            r = run(zorvel, folder, ["-xnfo", "a.xmdf", "A.XMDF"])
            kept = open(os.path.join(folder, "a.xmdf_xmdf_info.txt"), "rb").read()
            if r.returncode != 1 or TWO_OUTPUTS not in r.stdout or kept != EARLIER:
                faults.append("%s: status %d, the listing %s, console ends %r"
                              % (case, r.returncode, "kept" if kept == EARLIER else "written", r.stdout[-300:]))
            if any(".zorvel-" in n for n in os.listdir(folder)):
                faults.append("%s: left %s" % (case, os.listdir(folder)))
            cases += 1

    case = "-conv M01_H.DAT m01_d.dat where case counts"
    folder = tempfile.mkdtemp(prefix="zorvel_folders_")
    try:
        two_runs(fixtures, folder, "M01_H.DAT", "m01_d.dat")
        r = run(zorvel, folder, ["-conv", "M01_H.DAT", "m01_d.dat"])
        xmdf = sorted(n for n in os.listdir(folder) if n.endswith(".xmdf"))
        if r.returncode != 0 or xmdf != ["M01.xmdf", "m01.xmdf"]:
            faults.append("%s: status %d, the folder holds %s" % (case, r.returncode, xmdf))
        elif datasets(os.path.join(folder, "m01.xmdf")) != ["m01/Temporal/Depth"]:
            faults.append("%s: m01.xmdf holds %s" % (case, datasets(os.path.join(folder, "m01.xmdf"))))
        cases += 1
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    return cases


def main():
    zorvel, fixtures = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    faults = []
    cases = reached_two_ways(zorvel, fixtures, faults)
    cases += letter_case(zorvel, fixtures, faults)
    return report(faults, cases)


if __name__ == "__main__":
    sys.exit(main())
