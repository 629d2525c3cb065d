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
// Rounds of a write into an earlier file, each with what is under the name by then, before the
// run gives up on a name that keeps changing.
constexpr int kPlacingTries = 10;
// How long a write into an earlier file waits for another's lock on it: steps of 10 ms, 60 s.
constexpr int kLockWaitSteps = 6000;

// Moves the temporary file onto the final name in the output's folder, replacing what is there.
// False with errno set.
bool move_over_name(const BegunOutput& out) { return ::renameat(out.folder, out.temp, out.folder, out.final_name) == 0; }

// Moves the temporary file onto the final name only while that name is free: never over a file
// that took it (EEXIST then). False with errno set.
bool move_onto_free_name(const BegunOutput& out) {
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

// True when the file open on fd is still the one under the output's final name.
bool still_under_name(int fd, const BegunOutput& out) {
    struct stat held {};
    struct stat named {};
    return ::fstat(fd, &held) == 0 && ::fstatat(out.folder, out.final_name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
           held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

// What a write into an earlier file came to.
enum class WriteInto {
    written,       // the file under the name holds the whole output
    name_changed,  // the file held is no longer the one under the name: go round with what is there now
    failed,        // errno tells why
};

// Writes the completed temporary file (in) into the earlier file open on out, whole, under an
// exclusive lock on it held from before its first byte changes until it is closed, so that runs
// writing into one file at once leave one run's whole output; closes out. The file is written
// only once the lock shows it is still the one under the final name (it may have been deleted,
// moved or replaced while the lock was waited for), and looked at again after the write.
// Room for the whole output is taken first, so a full disk ends it before the file is changed.
WriteInto write_into(int in, int out, const BegunOutput& names) {
    struct stat st {};
    struct stat target {};
    bool ok = ::fstat(in, &st) == 0 && ::fstat(out, &target) == 0;
    if (ok && !S_ISREG(target.st_mode)) {
        errno = EINVAL;  // something other than a file took the name
        ok = false;
    }
    if (ok) ok = lock_exclusive(out);
    if (ok && !still_under_name(out, names)) {
        ::close(out);
        return WriteInto::name_changed;
    }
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
    const bool moved_meanwhile = ok && !still_under_name(out, names);
    const int why = errno;
    if (::close(out) != 0 && ok) return WriteInto::failed;
    if (moved_meanwhile) return WriteInto::name_changed;
    errno = ok ? 0 : why;
    return ok ? WriteInto::written : WriteInto::failed;
}

// Puts a completed output into the file under its final name, which the run may write but not
// replace, and removes the temporary file. What is under the name is taken as it is by then, as
// often as it changes while the run waits: a free name (the earlier file deleted or moved away)
// takes the output by a move that replaces nothing; a file the run may write is written into;
// anything else ends the placing with that file kept. False with errno set.
bool place_into(const BegunOutput& out) {
    const int in = open_temp(out, true);
    if (in < 0) return false;
    bool ok = false;
    bool settled = false;  // placed, or failed for a cause other than a change under the name
    for (int attempt = 0; attempt < kPlacingTries && !settled; ++attempt) {
        const int earlier = ::openat(out.folder, out.final_name, O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (earlier >= 0) {
            const WriteInto result = write_into(in, earlier, out);
            settled = result != WriteInto::name_changed;
            ok = result == WriteInto::written;
            if (ok) ::unlinkat(out.folder, out.temp, 0);
        } else if (errno == ENOENT) {
            ok = move_onto_free_name(out);
            settled = ok || errno != EEXIST;
        } else {
            settled = true;
        }
    }
    if (!settled) errno = EBUSY;  // the name changed at every round
    const int why = errno;
    ::close(in);
    errno = ok ? 0 : why;
    return ok;
}

// The access ACL of the earlier file open on fd (O_PATH) into buffer: its size, 0 when the file
// has none, -1 when it cannot be read. It is read from that file itself: through the
// descriptor's entry in /proc or, where /proc is missing, through the file opened again from
// the output's folder once it is seen to be the same file, never by a name that may since stand
// for another file.
ssize_t read_access_acl(int fd, const BegunOutput& out, char* buffer) {
    char own[32];
    std::snprintf(own, sizeof own, "/proc/self/fd/%d", fd);
    ssize_t n = ::getxattr(own, kAccessAcl, buffer, kLargestAttribute);
    if (n < 0 && errno == ENOENT) {
        const int again =
            ::openat(out.folder, out.final_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        struct stat held {};
        struct stat opened {};
        if (again >= 0 && ::fstat(fd, &held) == 0 && ::fstat(again, &opened) == 0 && held.st_dev == opened.st_dev &&
            held.st_ino == opened.st_ino)
            n = ::fgetxattr(again, kAccessAcl, buffer, kLargestAttribute);
        if (again >= 0) ::close(again);
    }
    if (n < 0 && (errno == ENODATA || errno == EOPNOTSUPP)) return 0;
    return n < 0 ? -1 : n;
}

// Gives the temporary file the access of the earlier file open on fd, so that the replacement
// grants no one more than that file did: its group (where the user may give it; else the group
// gets nothing), its access ACL (or none, where the folder's default gave it one; where that
// ACL cannot be read, none, and nothing for group and others) and its mode, without a setuid or
// setgid bit. False with errno set.
bool take_access_of(int earlier, const BegunOutput& out) {
    struct stat was {};
    if (::fstat(earlier, &was) != 0) return false;
    if (!S_ISREG(was.st_mode)) return true;  // a link or other entry under the name: nothing to carry
    static char acl[kLargestAttribute];
    ssize_t acl_size = read_access_acl(earlier, out, acl);
    mode_t mode = was.st_mode & 07777 & ~static_cast<mode_t>(S_ISUID | S_ISGID);
    if (acl_size < 0) {
        acl_size = 0;
        mode &= ~static_cast<mode_t>(S_IRWXG | S_IRWXO);
    }
    const int temp = open_temp(out, false);
    if (temp < 0) return false;
    struct stat now {};
    bool ok = ::fstat(temp, &now) == 0;
    if (ok && now.st_gid != was.st_gid && ::fchown(temp, static_cast<uid_t>(-1), was.st_gid) != 0)
        mode &= ~static_cast<mode_t>(S_IRWXG);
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
    return move_over_name(out);
}

// True when the name of an output that the run could not move onto it is held by another
// user's file in a sticky folder, which only its owner or the folder's may replace.
bool taken_by_another_user(const BegunOutput& out) {
    struct stat folder {};
    struct stat file {};
    if (::fstat(out.folder, &folder) != 0 || (folder.st_mode & S_ISVTX) == 0) return false;
    if (::fstatat(out.folder, out.final_name, &file, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(file.st_mode))
        return false;
    const uid_t me = ::geteuid();
    return file.st_uid != me && folder.st_uid != me;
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
                if (pass == Placing::rename && why == EPERM && taken_by_another_user(out)) {
                    // Another user's file took the free name while the run worked: it is written
                    // into, as it would have been had it been there when the output was begun.
                    set_begun_output_placing(k, Placing::copy_into);
                    continue;
                }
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
