// The placing of completed outputs (see output_placing.hpp).

#include "util/output_placing.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "util/begun_outputs.hpp"
#include "util/stop_signals.hpp"

namespace zorvel::util {

namespace {

bool g_deferred = false;  // outputs wait for the run's end to be moved into place

// The extended attribute that holds a file's access ACL.
constexpr const char* kAccessAcl = "system.posix_acl_access";
// The largest extended attribute the system keeps.
constexpr std::size_t kLargestAttribute = 65536;
// Times a write into an earlier file that is gone is tried again when another file took the
// name before the completed output could.
constexpr int kPlacingTries = 3;
// How long a write into an earlier file waits for another's lock on it: steps of 10 ms, 60 s.
constexpr int kLockWaitSteps = 6000;

// Moves the temporary file onto the final name in the output's folder; with keep_any, never
// over a file that is there (EEXIST then). False with errno set.
bool move_onto(const BegunOutput& out, bool keep_any) {
    if (!keep_any) return ::renameat(out.folder, out.temp, out.folder, out.final_name) == 0;
    if (::renameat2(out.folder, out.temp, out.folder, out.final_name, RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    // A file system without such a move: a second name made new, then the first let go.
    if (::linkat(out.folder, out.temp, out.folder, out.final_name, 0) != 0) return false;
    ::unlinkat(out.folder, out.temp, 0);
    return true;
}

// Opens a temporary file the run made, to read it, or (to_read false) to change its access,
// for writing where its mode forbids reading. -1 with errno set.
int open_temp(const BegunOutput& out, bool to_read) {
    const int fd = ::openat(out.folder, out.temp, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0 || errno != EACCES || to_read) return fd;
    return ::openat(out.folder, out.temp, O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
}

// Takes the exclusive lock on an earlier file, waiting a while for another's write into it to
// end; false with errno set (EWOULDBLOCK when it stayed taken). A file system without locks
// lets the file be written unlocked.
bool lock_exclusive(int fd) {
    for (int waited = 0;; ++waited) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
        if (errno == EOPNOTSUPP || errno == ENOSYS) return true;
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK || waited == kLockWaitSteps) return false;
        const timespec step{0, 10'000'000};
        ::nanosleep(&step, nullptr);
    }
}

// Writes the completed temporary file (in) into the earlier file open on out, whole, under an
// exclusive lock on it held from before its first byte changes until it is closed, so that runs
// writing into one file at once leave one run's whole output; closes out. False with errno set.
// Room for the whole output is taken first, so a full disk ends it before the file is changed.
bool write_into(int in, int out) {
    struct stat st {};
    struct stat target {};
    bool ok = ::fstat(in, &st) == 0 && ::fstat(out, &target) == 0;
    if (ok && !S_ISREG(target.st_mode)) {
        errno = EINVAL;  // something other than a file took the name
        ok = false;
    }
    if (ok) ok = lock_exclusive(out);
    if (ok && st.st_size > 0 && ::fallocate(out, FALLOC_FL_KEEP_SIZE, 0, st.st_size) != 0)
        ok = errno == EOPNOTSUPP;
    static char buffer[1 << 20];
    for (off_t at = 0; ok && at < st.st_size;) {
        const ssize_t got = ::pread(in, buffer, sizeof buffer, at);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            if (got == 0) errno = EIO;  // the temporary file is shorter than it was
            ok = false;
            break;
        }
        for (ssize_t done = 0; ok && done < got;) {
            const ssize_t put = ::pwrite(out, buffer + done, static_cast<std::size_t>(got - done), at + done);
            if (put < 0 && errno == EINTR) continue;
            ok = put > 0;
            if (ok) done += put;
        }
        at += got;
    }
    if (ok) ok = ::ftruncate(out, st.st_size) == 0;
    const int why = errno;
    if (::close(out) != 0 && ok) return false;
    errno = ok ? 0 : why;
    return ok;
}

// Puts a completed output into the earlier file under its final name, which the run may write
// but not replace, and removes the temporary file. An earlier file that is gone by now (deleted
// or moved away) leaves the name to the output, moved onto it unless another file took it
// first. False with errno set.
bool place_into(const BegunOutput& out) {
    const int in = open_temp(out, true);
    if (in < 0) return false;
    bool ok = false;
    for (int attempt = 0; attempt < kPlacingTries; ++attempt) {
        const int earlier = ::openat(out.folder, out.final_name, O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (earlier >= 0) {
            ok = write_into(in, earlier);
            if (ok) ::unlinkat(out.folder, out.temp, 0);
            break;
        }
        if (errno != ENOENT) break;
        ok = move_onto(out, true);
        if (ok || errno != EEXIST) break;
    }
    const int why = errno;
    ::close(in);
    errno = ok ? 0 : why;
    return ok;
}

// The access ACL of the earlier file open on fd (O_PATH) into buffer, read through the
// descriptor's entry in /proc (by the name where /proc is missing): its size, 0 when the file
// has none, -1 with errno set.
ssize_t read_access_acl(int fd, const char* name, char* buffer) {
    char own[32];
    std::snprintf(own, sizeof own, "/proc/self/fd/%d", fd);
    ssize_t n = ::getxattr(own, kAccessAcl, buffer, kLargestAttribute);
    if (n < 0 && errno == ENOENT) n = ::lgetxattr(name, kAccessAcl, buffer, kLargestAttribute);
    if (n < 0 && (errno == ENODATA || errno == EOPNOTSUPP)) return 0;
    return n;
}

// Gives the temporary file the access of the earlier file open on fd, so that the replacement
// grants no one more than that file did: its group (where the user may give it; else the group
// gets nothing), its access ACL (or none, where the folder's default gave it one) and its mode.
// False with errno set.
bool take_access_of(int earlier, const BegunOutput& out) {
    struct stat was {};
    if (::fstat(earlier, &was) != 0) return false;
    if (!S_ISREG(was.st_mode)) return true;  // a link or other entry under the name: nothing to carry
    static char acl[kLargestAttribute];
    const ssize_t acl_size = read_access_acl(earlier, out.shown, acl);
    if (acl_size < 0) return false;
    const int temp = open_temp(out, false);
    if (temp < 0) return false;
    mode_t mode = was.st_mode & 07777;
    struct stat now {};
    bool ok = ::fstat(temp, &now) == 0;
    if (ok && now.st_gid != was.st_gid && ::fchown(temp, static_cast<uid_t>(-1), was.st_gid) != 0)
        mode &= ~static_cast<mode_t>(S_IRWXG | S_ISGID);
    if (ok && acl_size > 0)
        ok = ::fsetxattr(temp, kAccessAcl, acl, static_cast<std::size_t>(acl_size), 0) == 0;
    else if (ok && ::fremovexattr(temp, kAccessAcl) != 0)
        ok = errno == ENODATA || errno == EOPNOTSUPP;
    if (ok) ok = ::fchmod(temp, mode) == 0;
    const int why = errno;
    ::close(temp);
    errno = ok ? 0 : why;
    return ok;
}

// Moves a completed output onto its final name, with the access of the file it replaces.
// False with errno set.
bool move_into_place(const BegunOutput& out) {
    const int earlier = ::openat(out.folder, out.final_name, O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (earlier >= 0) {
        const bool ok = take_access_of(earlier, out);
        const int why = errno;
        ::close(earlier);
        if (!ok) {
            errno = why;
            return false;
        }
    } else if (errno != ENOENT) {
        return false;
    }
    return move_onto(out, false);
}

// Puts a completed output in place by its entry's way; false with errno set when that fails.
bool place(const BegunOutput& out) {
    if (out.kept) return true;  // a kept file written in place
    return out.placing == Placing::copy_into ? place_into(out) : move_into_place(out);
}

}  // namespace

void defer_outputs_to_run_end(bool on) { g_deferred = on; }

bool complete_begun_output(int entry) {
    BegunOutput out;
    if (g_deferred || !begun_output(entry, out)) return true;
    if (!place(out)) return false;
    forget_begun_output(entry);
    return true;
}

bool move_begun_outputs_into_place(std::string& failed_name, bool& written_into) {
    // A stop signal waits until the outputs are all in place, and then ends the run as a
    // completed one.
    const HoldOutsideSignals hold;
    // The moves first, then the writes into earlier files, which cannot be taken back.
    for (const Placing pass : {Placing::rename, Placing::copy_into}) {
        for (int k = 0; k < begun_output_count(); ++k) {
            BegunOutput out;
            if (!begun_output(k, out) || out.placing != pass) continue;
            if (!place(out)) {
                const int why = errno;
                failed_name = out.shown;
                written_into = pass == Placing::copy_into;
                errno = why;
                return false;
            }
            forget_begun_output(k);
        }
    }
    empty_begun_outputs_table();
    if (g_deferred) outputs_in_place();
    return true;
}

}  // namespace zorvel::util
