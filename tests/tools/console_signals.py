#!/usr/bin/python3
"""The console of a real run whatever the signal, the pipe or the reader. Runs of -max over a
".dat" file of many small records (a log of about 4.8 MB, written in 64 KiB blocks) and of -con
over a large one:

- signals at random moments of a run whose log goes to a pipe read 4 KiB at a time (blocking
  and non-blocking), to a regular file and to a terminal: the log before the signal's line is
  exactly a prefix of the log of an undisturbed run, every byte once;
- a stop signal, or an ending one, with the log going to a pipe nobody reads: the run ends
  within seconds with the signal's status, its temporary output removed, the earlier output
  kept (also when SIGALRM was ignored from the start);
- a non-blocking pipe read slowly gets the whole log;
- a console that cannot be written (/dev/full, a pipe without reader where SIGPIPE is ignored)
  ends the run with status 1 and one line on standard error, no output moved into place; one
  that fails only after the outputs are in place leaves them there, status 1;
- SIGQUIT, SIGABRT, SIGUSR1 and SIGALRM (and SIGSEGV sent by kill, outside the sanitizer tree)
  while a large output is written: the log so far and the signal's line, no temporary file
  left, the earlier output kept, and death by the signal; a signal ignored from the start
  stays ignored;
- a run started with standard input, output or error closed: no file of the run takes their
  numbers, so its output is the undisturbed run's.

Usage: console_signals.py ZORVEL [--sanitized]
"""
import fcntl
import os
import random
import resource
import shutil
import signal
import subprocess
import sys
import tempfile
import termios
import threading
import time
import tty

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from dat_tools import report, write_dat  # noqa: E402
from stop_signals import EARLIER, temp_size, temporary, write_big  # noqa: E402

MANY = ["-b", "-max", "many_d.dat"]
MANY_OUTPUT = "many_d(maxmax).dat"
STOP = (signal.SIGINT, signal.SIGTERM, signal.SIGHUP)
# How long a run stopped with nobody reading its console may take; it ends in about two seconds.
UNREAD_LIMIT = 10.0
# How long any run may take before it is taken as hung (killed, so its status tells).
RUN_LIMIT = 60


def wait_bounded(p):
    """Waits for the run to end; one still running after RUN_LIMIT seconds is killed."""
    try:
        p.wait(timeout=RUN_LIMIT)
    except subprocess.TimeoutExpired:
        p.kill()
        p.wait()


def take_leftovers(case, folder, faults):
    """Reports the temporary files a run left in the folder, and removes them."""
    left = sorted(n for n in os.listdir(folder) if temporary(n))
    if left:
        faults.append("%s: left %s" % (case, left))
    for name in left:
        os.remove(os.path.join(folder, name))


def signal_line(sig):
    """The console's last line after the signal."""
    verb = "interrupted" if sig in STOP else "ended"
    return ("\nERROR - Run %s by signal %s.\n" % (verb, signal.Signals(sig).name)).encode()


def signal_status(sig):
    """The status a run ended by the signal gets: 128 + n for a stop signal, death by the others."""
    return 128 + sig if sig in STOP else -sig


def no_core():
    """A child that dies by a signal leaves no core file."""
    resource.setrlimit(resource.RLIMIT_CORE, (0, 0))


def first_difference(a, b):
    """The first offset where the two byte strings differ."""
    n = min(len(a), len(b))
    k = next((i for i in range(n) if a[i] != b[i]), n)
    return k


def check_prefix(case, log, full, faults, line=None):
    """The log up to the line (when given, it must end the log) is a prefix of the full log."""
    before = log
    if line is not None:
        if not log.endswith(line):
            faults.append("%s: console ends %r" % (case, log[-160:]))
            return
        before = log[:-len(line)]
    if not full.startswith(before):
        k = first_difference(before, full)
        faults.append("%s: the log differs from an undisturbed run's at byte %d of %d: %r, expected %r"
                      % (case, k, len(before), before[k:k + 60], full[k:k + 60]))


def undisturbed(zorvel, folder, words, output):
    """The log and the output of the run undisturbed, its log written into a file."""
    log = os.path.join(folder, "undisturbed.txt")
    with open(log, "wb") as out:
        subprocess.run([zorvel] + words, cwd=folder, stdin=subprocess.DEVNULL, stdout=out,
                       stderr=subprocess.DEVNULL, check=True, timeout=RUN_LIMIT)
    text = open(log, "rb").read()
    os.remove(log)
    result = open(os.path.join(folder, output), "rb").read()
    os.remove(os.path.join(folder, output))
    return text, result


def slow_reader(fd, into, pause=0.0002):
    """A thread that reads the descriptor 4 KiB at a time with a pause between reads, until its
    end (or EIO, the end of a terminal), into the list."""
    def read():
        while True:
            try:
                chunk = os.read(fd, 4096)
            except BlockingIOError:
                time.sleep(pause)
                continue
            except OSError:
                break
            if not chunk:
                break
            into.append(chunk)
            time.sleep(pause)
    t = threading.Thread(target=read)
    t.start()
    return t


def run_to(zorvel, folder, words, where, sig, delay, preexec=None):
    """Runs zorvel with its standard output on `where` ("pipe", "nonblocking", "file" or
    "terminal"), read 4 KiB at a time; sends the signal `delay` seconds after the output is
    begun. Gives the status and the log."""
    chunks = []
    reader = None
    log_path = os.path.join(folder, "log.txt")
    if where == "file":
        write_end = os.open(log_path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)
    elif where == "terminal":
        read_end, write_end = os.openpty()
        tty.setraw(write_end)
    else:
        read_end, write_end = os.pipe()
        if where == "nonblocking":
            os.set_blocking(write_end, False)
    try:
        p = subprocess.Popen([zorvel] + words, cwd=folder, stdin=subprocess.DEVNULL, stdout=write_end,
                             stderr=subprocess.DEVNULL, preexec_fn=preexec)
    finally:
        if where != "terminal":
            os.close(write_end)
    if where != "file":
        reader = slow_reader(read_end, chunks)
    while p.poll() is None and temp_size(folder, MANY_OUTPUT) < 0:
        time.sleep(0.001)
    time.sleep(delay)
    if p.poll() is None:
        p.send_signal(sig)
    wait_bounded(p)
    if where == "terminal":
        os.close(write_end)
    if reader is not None:
        reader.join()
        os.close(read_end)
        return p.returncode, b"".join(chunks)
    text = open(log_path, "rb").read()
    os.remove(log_path)
    return p.returncode, text


def random_moments(zorvel, folder, full, faults):
    """Signals at random moments of runs whose log goes to a slow pipe, a non-blocking slow pipe,
    a file and a terminal: the log before the signal's line is a prefix of the undisturbed log."""
    rng = random.Random(39)
    signals = (signal.SIGTERM, signal.SIGINT, signal.SIGHUP, signal.SIGQUIT, signal.SIGUSR1)
    trials = [("pipe", 12, 0.6), ("nonblocking", 4, 0.6), ("file", 20, 0.12), ("terminal", 3, 1.0)]
    cases = 0
    stopped = 0
    for where, count, span in trials:
        for k in range(count):
            sig = signals[k % len(signals)]
            case = "%s at a random moment, log to a %s (%d)" % (signal.Signals(sig).name, where, k)
            status, log = run_to(zorvel, folder, MANY, where, sig, rng.uniform(0, span), no_core)
            cases += 1
            take_leftovers(case, folder, faults)
            if status == 0:
                if log != full:
                    faults.append("%s: finished, yet its log differs from an undisturbed run's" % case)
                os.remove(os.path.join(folder, MANY_OUTPUT))
                continue
            stopped += 1
            if status != signal_status(sig):
                faults.append("%s: status %d, expected %d" % (case, status, signal_status(sig)))
            check_prefix(case, log, full, faults, signal_line(sig))
    print("random moments: %d of %d runs stopped by their signal" % (stopped, cases))
    if stopped < cases // 2:
        faults.append("random moments: only %d of %d runs were stopped by their signal" % (stopped, cases))
    return cases


def nobody_reads(zorvel, folder, sig, full, faults, alarm_ignored=False):
    """A signal to a run whose log goes to a pipe that is never read, once the pipe is full and
    the run waits on it: it ends within seconds, its temporary output removed, the earlier
    output kept; what reached the pipe is a prefix of the undisturbed log."""
    case = "%s with nobody reading%s" % (signal.Signals(sig).name, ", SIGALRM ignored" if alarm_ignored else "")
    out = os.path.join(folder, MANY_OUTPUT)
    with open(out, "wb") as f:
        f.write(EARLIER)

    def preexec():
        no_core()
        if alarm_ignored:
            signal.signal(signal.SIGALRM, signal.SIG_IGN)
    r, w = os.pipe()
    try:
        room = fcntl.fcntl(w, fcntl.F_GETPIPE_SZ)
        p = subprocess.Popen([zorvel] + MANY, cwd=folder, stdin=subprocess.DEVNULL, stdout=w,
                             stderr=subprocess.DEVNULL, preexec_fn=preexec)
        os.close(w)
        w = -1
        waiting = bytearray(4)
        deadline = time.monotonic() + 60
        while p.poll() is None and time.monotonic() < deadline:
            fcntl.ioctl(r, termios.FIONREAD, waiting)
            if int.from_bytes(waiting, sys.byteorder) >= room and temp_size(folder, MANY_OUTPUT) >= 0:
                break
            time.sleep(0.01)
        time.sleep(0.2)  # the run is now blocked on the full pipe
        if p.poll() is not None:
            faults.append("%s: the run ended (status %d) before its pipe was full" % (case, p.returncode))
            return
        start = time.monotonic()
        p.send_signal(sig)
        try:
            p.wait(timeout=3 * UNREAD_LIMIT)
        except subprocess.TimeoutExpired:
            p.kill()
            p.wait()
            faults.append("%s: still running %.0f s after the signal" % (case, 3 * UNREAD_LIMIT))
        took = time.monotonic() - start
        print("%s: ended %.2f s after the signal" % (case, took))
        if took > UNREAD_LIMIT:
            faults.append("%s: ended %.1f s after the signal" % (case, took))
        elif p.returncode != signal_status(sig):
            faults.append("%s: status %d, expected %d" % (case, p.returncode, signal_status(sig)))
        chunks = []
        os.set_blocking(r, False)
        try:
            while True:
                chunk = os.read(r, 65536)
                if not chunk:
                    break
                chunks.append(chunk)
        except BlockingIOError:
            pass
        log = b"".join(chunks)
        check_prefix(case, log[:-len(signal_line(sig))] if log.endswith(signal_line(sig)) else log, full, faults)
        take_leftovers(case, folder, faults)
        if open(out, "rb").read() != EARLIER:
            faults.append("%s: the earlier output is changed" % case)
    finally:
        os.close(r)
        if w >= 0:
            os.close(w)
        os.remove(out)


def whole_log_to_nonblocking_pipe(zorvel, folder, full, result, faults):
    """A non-blocking pipe read slowly gets the whole log, and the run its output."""
    case = "a non-blocking pipe"
    r, w = os.pipe()
    os.set_blocking(w, False)
    chunks = []
    p = subprocess.Popen([zorvel] + MANY, cwd=folder, stdin=subprocess.DEVNULL, stdout=w, stderr=subprocess.DEVNULL)
    os.close(w)
    reader = slow_reader(r, chunks, pause=0.0005)
    wait_bounded(p)
    reader.join()
    os.close(r)
    log = b"".join(chunks)
    if p.returncode != 0:
        faults.append("%s: status %d" % (case, p.returncode))
    if log != full:
        k = first_difference(log, full)
        faults.append("%s: got %d bytes of the %d of the log, the first difference at byte %d"
                      % (case, len(log), len(full), k))
    out = os.path.join(folder, MANY_OUTPUT)
    if not os.path.exists(out) or open(out, "rb").read() != result:
        faults.append("%s: the output is not the undisturbed run's" % case)
    if os.path.exists(out):
        os.remove(out)


def failed_console(zorvel, folder, faults):
    """Consoles that cannot be written: /dev/full and a pipe without reader where SIGPIPE is
    ignored end the run before its output moves (status 1, the earlier output kept, a line on
    standard error naming the cause); a console that fails only at the closing line, past a
    limit on file sizes with SIGXFSZ ignored, leaves the output in place, status 1."""
    write_dat(os.path.join(folder, "t_d.dat"), "Depth", False, 3, 2,
              [(1.0, [1, 1], [1.0, 2.0, 3.0]), (2.0, [1, 1], [2.0, 3.0, 4.0])])
    words = ["-b", "-max", "t_d.dat"]
    output = os.path.join(folder, "t_d(maxmax).dat")
    full, complete = undisturbed(zorvel, folder, words, "t_d(maxmax).dat")
    closing = b"\nFinished.\n\n"
    if not full.endswith(closing):
        faults.append("failed console: the undisturbed log ends %r" % full[-60:])
        return 0

    def ignoring(sig, limit=None):
        def preexec():
            signal.signal(sig, signal.SIG_IGN)
            if limit is not None:
                resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))
        return preexec
    cases = [
        ("/dev/full", "full", None, "No space left on device", EARLIER),
        ("a pipe without reader, SIGPIPE ignored", "no reader", ignoring(signal.SIGPIPE), "Broken pipe", EARLIER),
        ("a file past its size limit at the closing line, SIGXFSZ ignored", "limit",
         ignoring(signal.SIGXFSZ, len(full) - len(closing)), "File too large", complete),
    ]
    for case, where, preexec, cause, expected in cases:
        with open(output, "wb") as f:
            f.write(EARLIER)
        log_path = os.path.join(folder, "log.txt")
        if where == "full":
            stdout = os.open("/dev/full", os.O_WRONLY)
        elif where == "no reader":
            r, stdout = os.pipe()
            os.close(r)
        else:
            stdout = os.open(log_path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)
        try:
            p = subprocess.run([zorvel] + words, cwd=folder, stdin=subprocess.DEVNULL, stdout=stdout,
                               stderr=subprocess.PIPE, preexec_fn=preexec, timeout=RUN_LIMIT)
        finally:
            os.close(stdout)
        line = ("ERROR - Writing to standard output failed: %s.\n" % cause).encode()
        if p.returncode != 1 or p.stderr != line:
            faults.append("%s: status %d, standard error %r" % (case, p.returncode, p.stderr))
        if open(output, "rb").read() != expected:
            faults.append("%s: the output is %s" % (case, "moved into place" if expected == EARLIER else "not in place"))
        take_leftovers(case, folder, faults)
        if where == "limit":
            if open(log_path, "rb").read() != full[:-len(closing)]:
                faults.append("%s: the log before the closing line is not whole" % case)
            os.remove(log_path)
    return len(cases)


def ending_signals(zorvel, folder, sanitized, faults):
    """Ending signals while -con writes a large output over an earlier one: the log so far and
    the signal's line, death by the signal, the temporary output removed, the earlier output
    kept. A signal ignored from the start stays ignored: the run then finishes."""
    words = ["-b", "-con", "big_d.dat", "big_d.dat", "big_d.dat"]
    output = "big_d(con).dat"
    out = os.path.join(folder, output)
    sigs = [signal.SIGQUIT, signal.SIGABRT, signal.SIGUSR1, signal.SIGALRM]
    if not sanitized:  # the sanitizer keeps its own handlers of faults
        sigs += [signal.SIGSEGV, signal.SIGBUS]
    cases = [(sig, False) for sig in sigs] + [(signal.SIGUSR2, True)]
    done = 0
    for sig, ignored in cases:
        case = "%s while a large output is written%s" % (signal.Signals(sig).name, ", ignored from the start" if ignored else "")

        def preexec():
            no_core()
            if ignored:
                signal.signal(sig, signal.SIG_IGN)
        for attempt in range(4):
            write_big(os.path.join(folder, "big_d.dat"), 16 << attempt)
            with open(out, "wb") as f:
                f.write(EARLIER)
            least = os.path.getsize(os.path.join(folder, "big_d.dat"))
            p = subprocess.Popen([zorvel] + words, cwd=folder, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                 stderr=subprocess.DEVNULL, preexec_fn=preexec)
            chunks = []
            reader = slow_reader(p.stdout.fileno(), chunks, pause=0)
            while p.poll() is None and temp_size(folder, output) < least:
                time.sleep(0.001)
            if p.poll() is None:
                p.send_signal(sig)
                wait_bounded(p)
                reader.join()
                p.stdout.close()
                log = b"".join(chunks)
                if ignored:
                    if p.returncode != 0 or open(out, "rb").read() == EARLIER:
                        faults.append("%s: status %d, the output %s" % (case, p.returncode, "kept" if open(out, "rb").read() == EARLIER else "in place"))
                else:
                    if p.returncode != -sig:
                        faults.append("%s: status %d, expected death by the signal" % (case, p.returncode))
                    if not log.endswith(signal_line(sig)) or b"Opertational flag" not in log:
                        faults.append("%s: console ends %r" % (case, log[-160:]))
                    if open(out, "rb").read() != EARLIER:
                        faults.append("%s: the earlier output is changed" % case)
                take_leftovers(case, folder, faults)
                done += 1
                break
            wait_bounded(p)
            reader.join()
            p.stdout.close()
        else:
            faults.append("%s: every run finished before the signal" % case)
        if os.path.exists(out):
            os.remove(out)
    return done


def closed_descriptors(zorvel, folder, result, faults):
    """Runs started with standard descriptors closed: their numbers go to no file of the run,
    so the output is the undisturbed run's (and no console text lands in it or an input)."""
    cases = [(0, 1), (1,), (0, 1, 2)]
    before = open(os.path.join(folder, "many_d.dat"), "rb").read()
    for closed in cases:
        case = "started with descriptors %s closed" % (closed,)

        def preexec():
            for fd in closed:
                os.close(fd)
        p = subprocess.run([zorvel] + MANY, cwd=folder, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL, preexec_fn=preexec, timeout=RUN_LIMIT)
        out = os.path.join(folder, MANY_OUTPUT)
        got = open(out, "rb").read() if os.path.exists(out) else None
        if p.returncode != 0 or got != result:
            faults.append("%s: status %d, the output %s" % (case, p.returncode,
                          "missing" if got is None else "differs from an undisturbed run's"))
        if open(os.path.join(folder, "many_d.dat"), "rb").read() != before:
            faults.append("%s: the input is changed" % case)
        if os.path.exists(out):
            os.remove(out)
    return len(cases)


def main():
    zorvel = os.path.abspath(sys.argv[1])
    sanitized = "--sanitized" in sys.argv[2:]
    faults = []
    cases = 0
    folder = tempfile.mkdtemp(prefix="zorvel_console_")
    try:
        write_big(os.path.join(folder, "many_d.dat"), 100000, nodes=4)
        full, result = undisturbed(zorvel, folder, MANY, MANY_OUTPUT)
        cases += random_moments(zorvel, folder, full, faults)
        for sig in STOP + (signal.SIGQUIT,):
            nobody_reads(zorvel, folder, sig, full, faults)
            cases += 1
        nobody_reads(zorvel, folder, signal.SIGTERM, full, faults, alarm_ignored=True)
        cases += 1
        whole_log_to_nonblocking_pipe(zorvel, folder, full, result, faults)
        cases += 1
        cases += closed_descriptors(zorvel, folder, result, faults)
        cases += failed_console(zorvel, folder, faults)
        cases += ending_signals(zorvel, folder, sanitized, faults)
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    return report(faults, cases)


if __name__ == "__main__":
    sys.exit(main())
