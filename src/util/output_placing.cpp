// The placing of completed outputs (see output_placing.hpp).

#include "util/output_placing.hpp"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <unordered_map>

#include "util/begun_outputs.hpp"
#include "util/file_io.hpp"
#include "util/final_names.hpp"
#include "util/run_files.hpp"
#include "util/stop_signals.hpp"

namespace zorvel::util {

namespace {

using Clock = std::chrono::steady_clock;

bool g_deferred = false;  // outputs wait for the run's end to be moved into place

// The extended attribute that holds a file's access ACL.
constexpr const char* kAccessAcl = "system.posix_acl_access";
// The largest extended attribute the system keeps.
constexpr std::size_t kLargestAttribute = 65536;
// Rounds of an output's placing, each with what is under the name by then, before the run gives
// up on a name that keeps changing.
constexpr int kPlacingTries = 10;
// How long the placing of one output waits for another's lock on the file under its name, in
// all its rounds.
constexpr auto kLockWait = std::chrono::seconds(60);

// The outputs landed by the run: the files now under their names, each with how the two-outputs
// line names it.
using Landed = std::unordered_map<FileId, std::string, FileIdHash>;

// An entry under an output's name held open (O_PATH), closed with its owner.
struct HeldEntry {
    int fd;
    ~HeldEntry() {
        if (fd >= 0) ::close(fd);
    }
};

// The placing of one output, from what is under its name and what the run has landed.
class Placer {
public:
    // At a run's end (whole_run), what is under the name is compared with the files the run read
    // and the outputs it has landed; a caller of the library outside a run has neither.
    Placer(const BegunOutput& out, bool whole_run, const Landed& landed, PlacingFailure& failure)
        : out_(out), whole_run_(whole_run), landed_(landed), failure_(failure), deadline_(Clock::now() + kLockWait) {}
    ~Placer();
    Placer(const Placer&) = delete;
    Placer& operator=(const Placer&) = delete;

    // What a placing came to.
    enum class Result { placed, later, failed };
    // Puts the output in place, in the pass that writes into earlier files (write_into) or the one
    // before it, which leaves such a file for later. Once placed, landed() is the file under the name.
    Result place(bool write_into);
    const FileId& landed() const { return placed_; }

private:
    // What one round came to: the last three end the placing.
    enum class Round { again, placed, later, failed };
    Round round(bool write_into);
    Round fail(PlacingFault fault, int error = 0);
    Round move_over(int held, const struct stat& under);
    Round move_onto_free_name();
    Round write_into(const struct stat& under);
    Round copy_into(int earlier);
    bool lock(int fd);
    bool known(const struct stat& st);
    bool still_under_name(int fd);

    const BegunOutput& out_;
    bool whole_run_;
    const Landed& landed_;
    PlacingFailure& failure_;
    Clock::time_point deadline_;  // the end of the minute the lock is waited for
    int in_ = -1;                 // the temporary file, open for reading once a write needs it
    FileId placed_;
};

Placer::~Placer() {
    if (in_ >= 0) ::close(in_);
}

// Ends the placing: the fault, named by the line of placing_failure_line.
Placer::Round Placer::fail(PlacingFault fault, int error) {
    failure_.fault = fault;
    failure_.error = error;
    return Round::failed;
}

Placer::Result Placer::place(bool write_into) {
    for (int attempt = 0; attempt < kPlacingTries; ++attempt) {
        switch (round(write_into)) {
            case Round::again: continue;
            case Round::placed: return Result::placed;
            case Round::later: return Result::later;
            case Round::failed: return Result::failed;
        }
    }
    fail(PlacingFault::kept_changing);
    return Result::failed;
}

// True when the entry is a file the run reads or an output it has landed: the placing then
// ends, naming which.
bool Placer::known(const struct stat& st) {
    const FileId id{st.st_dev, st.st_ino};
    if (whole_run_ && read_by_run(id)) {
        fail(PlacingFault::input);
        return true;
    }
    if (const auto it = landed_.find(id); it != landed_.end()) {
        failure_.earlier = it->second;
        fail(PlacingFault::landed);
        return true;
    }
    return false;
}

// True when the user may write the file held (open on held, its status given); false with errno
// set (EACCES: may not). The user's own file is judged by its mode alone.
bool may_write(int held, const struct stat& file, const BegunOutput& out) {
    const uid_t me = ::geteuid();
    if (file.st_uid == me && me != 0) {
        errno = EACCES;
        return (file.st_mode & S_IWUSR) != 0;
    }
    if (::faccessat(held, "", W_OK, AT_EACCESS | AT_EMPTY_PATH) == 0) return true;
    // A system without that question of a file held asks it of the name.
    return errno == EINVAL && ::faccessat(out.folder, out.final_name, W_OK, AT_EACCESS) == 0;
}

// One round: what is under the name now decides how the output lands.
Placer::Round Placer::round(bool write_into) {
    failure_.written_into = false;
    const HeldEntry held{::openat(out_.folder, out_.final_name, O_PATH | O_NOFOLLOW | O_CLOEXEC)};
    if (held.fd < 0) return errno == ENOENT ? move_onto_free_name() : fail(PlacingFault::system, errno);
    struct stat under {};
    if (::fstat(held.fd, &under) != 0) return fail(PlacingFault::system, errno);
    if (known(under)) return Round::failed;
    if (S_ISDIR(under.st_mode)) return fail(PlacingFault::folder);
    // A file the user may not write is kept, as where the output was begun (a result marked
    // read-only), whoever may replace it.
    if (S_ISREG(under.st_mode) && !may_write(held.fd, under, out_))
        return errno == ENOENT ? Round::again
                               : errno == EACCES ? fail(PlacingFault::not_writable) : fail(PlacingFault::system, errno);
    if (may_replace(out_.folder, under.st_uid)) return move_over(held.fd, under);
    // Another user's entry in a sticky folder: only a file the user may write takes the output,
    // written into it once every output that moves is in place.
    if (!write_into) return Round::later;
    if (S_ISLNK(under.st_mode)) return fail(PlacingFault::link);
    if (S_ISFIFO(under.st_mode)) return fail(PlacingFault::fifo);
    if (S_ISSOCK(under.st_mode)) return fail(PlacingFault::socket);
    if (!S_ISREG(under.st_mode)) return fail(PlacingFault::device);
    return this->write_into(under);
}

// Opens the run's temporary file to read it; -1 with errno set. A temporary file whose mode
// forbids its owner to read it (a umask that takes the owner's read bit) is given it first.
int open_temp_to_read(const BegunOutput& out) {
    int fd = ::openat(out.folder, out.temp, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0 || errno != EACCES) return fd;
    const int w = ::openat(out.folder, out.temp, O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
    if (w < 0) return -1;
    struct stat st {};
    const bool ok = ::fstat(w, &st) == 0 && ::fchmod(w, (st.st_mode & 07777) | S_IRUSR) == 0;
    ::close(w);
    if (ok) fd = ::openat(out.folder, out.temp, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    return fd;
}

// Opens a temporary file the run made to change its access: for reading, or for writing where
// its mode forbids reading. -1 with errno set.
int open_temp_to_change(const BegunOutput& out) {
    const int fd = ::openat(out.folder, out.temp, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0 || errno != EACCES) return fd;
    return ::openat(out.folder, out.temp, O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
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

// Gives the temporary file the access of the earlier file open on fd, whose status is was, so
// that the replacement grants no one more than that file did: its group (where the user may give
// it; else the group gets nothing), its access ACL (or none, where the folder's default gave it
// one; where that ACL cannot be read, none, and nothing for group and others) and its mode,
// without a setuid or setgid bit. False with errno set.
bool take_access_of(int earlier, const struct stat& was, const BegunOutput& out) {
    static char acl[kLargestAttribute];
    ssize_t acl_size = read_access_acl(earlier, out, acl);
    mode_t mode = was.st_mode & 07777 & ~static_cast<mode_t>(S_ISUID | S_ISGID);
    if (acl_size < 0) {
        acl_size = 0;
        mode &= ~static_cast<mode_t>(S_IRWXG | S_IRWXO);
    }
    const int temp = open_temp_to_change(out);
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

// The identity of the temporary file, which the name will hold once it is moved there.
bool temp_id(const BegunOutput& out, FileId& id) {
    if (out.temp_id.ino != 0) {
        id = out.temp_id;
        return true;
    }
    struct stat st {};
    if (::fstatat(out.folder, out.temp, &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
    id = FileId{st.st_dev, st.st_ino};
    return true;
}

// Replaces the entry under the name (held), which the user may replace, by the output, with the
// access of the file it replaces; a change under the name meanwhile sends the output round again.
Placer::Round Placer::move_over(int held, const struct stat& under) {
    if (!temp_id(out_, placed_)) return fail(PlacingFault::system, errno);
    // A link or other entry under the name has no access to carry.
    if (S_ISREG(under.st_mode) && !take_access_of(held, under, out_)) return fail(PlacingFault::system, errno);
    if (::renameat(out_.folder, out_.temp, out_.folder, out_.final_name) == 0) return Round::placed;
    // Refused: something the user may not replace may have taken the name in the moment between.
    const int why = errno;
    struct stat now {};
    if (::fstatat(out_.folder, out_.final_name, &now, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? Round::again : fail(PlacingFault::system, why);
    return now.st_dev != under.st_dev || now.st_ino != under.st_ino ? Round::again : fail(PlacingFault::system, why);
}

// Moves the output onto the name while it is free: never over a file that took it (the output
// goes round again then).
Placer::Round Placer::move_onto_free_name() {
    if (!temp_id(out_, placed_)) return fail(PlacingFault::system, errno);
    if (::renameat2(out_.folder, out_.temp, out_.folder, out_.final_name, RENAME_NOREPLACE) == 0) return Round::placed;
    if (errno == EEXIST) return Round::again;
    if (errno != EINVAL && errno != ENOSYS) return fail(PlacingFault::system, errno);
    // A file system without such a move: a second name made new, then the first let go.
    if (::linkat(out_.folder, out_.temp, out_.folder, out_.final_name, 0) == 0) {
        ::unlinkat(out_.folder, out_.temp, 0);
        return Round::placed;
    }
    if (errno == EEXIST) return Round::again;
    if (errno != EPERM && errno != EOPNOTSUPP) return fail(PlacingFault::system, errno);
    // Nor second names (exFAT, FAT): a plain move, the name seen free just before it.
    struct stat st {};
    if (::fstatat(out_.folder, out_.final_name, &st, AT_SYMLINK_NOFOLLOW) == 0) return Round::again;
    if (::renameat(out_.folder, out_.temp, out_.folder, out_.final_name) == 0) return Round::placed;
    return fail(PlacingFault::system, errno);
}

// Takes the exclusive lock on an earlier file, waiting until the deadline for another's write
// into it (or read of it) to end, with the stop signals let in meanwhile; false with errno set
// (EWOULDBLOCK when it stayed taken). A file system without locks lets the file be written
// unlocked.
bool Placer::lock(int fd) {
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
        if (errno == EOPNOTSUPP || errno == ENOSYS) return true;
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK || Clock::now() >= deadline_) return false;
        sleep_letting_signals_in(timespec{0, 10'000'000});
    }
}

// True when the file open on fd is still the one under the output's final name.
bool Placer::still_under_name(int fd) {
    struct stat held {};
    struct stat named {};
    return ::fstat(fd, &held) == 0 && ::fstatat(out_.folder, out_.final_name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
           held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

// Writes the output into another user's file under the name, which the user may write but not
// replace; a change under the name meanwhile sends the output round again.
Placer::Round Placer::write_into(const struct stat& under) {
    failure_.written_into = true;
    if (in_ < 0 && (in_ = open_temp_to_read(out_)) < 0) return fail(PlacingFault::system, errno);
    const int earlier = ::openat(out_.folder, out_.final_name, O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (earlier < 0) {
        if (errno == EACCES) return fail(PlacingFault::not_writable);
        return errno == ENOENT || errno == ELOOP || errno == ENXIO || errno == EISDIR ? Round::again
                                                                                      : fail(PlacingFault::system, errno);
    }
    struct stat held {};
    if (::fstat(earlier, &held) != 0 || held.st_dev != under.st_dev || held.st_ino != under.st_ino) {
        ::close(earlier);
        return Round::again;  // another entry took the name between the look and the open
    }
    return copy_into(earlier);
}

// Copies the temporary file into the earlier file open on fd, whole, under an exclusive lock on
// it held from before its first byte changes until it is closed, so that runs writing into one
// file at once leave one run's whole output; closes fd. The file is written only once the lock
// shows it is still the one under the final name (it may have been deleted, moved or replaced
// while the lock was waited for), and looked at again after the write. Room for the whole output
// is taken first, so a full disk ends it before the file is changed.
Placer::Round Placer::copy_into(int fd) {
    struct stat st {};
    bool ok = ::fstat(in_, &st) == 0;
    if (ok && !lock(fd)) {
        const int why = errno;
        ::close(fd);
        return fail(why == EWOULDBLOCK ? PlacingFault::locked : PlacingFault::system, why);
    }
    if (ok && !still_under_name(fd)) {
        ::close(fd);
        return Round::again;
    }
    if (ok && st.st_size > 0 && ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, st.st_size) != 0) ok = errno == EOPNOTSUPP;
    static char buffer[1 << 20];
    for (off_t at = 0; ok && at < st.st_size;) {
        const ssize_t got = ::pread(in_, buffer, sizeof buffer, at);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            if (got == 0) errno = EIO;  // the temporary file is shorter than it was
            ok = false;
            break;
        }
        for (ssize_t done = 0; ok && done < got;) {
            const ssize_t put = ::pwrite(fd, buffer + done, static_cast<std::size_t>(got - done), at + done);
            if (put < 0 && errno == EINTR) continue;
            ok = put > 0;
            if (ok) done += put;
        }
        at += got;
    }
    if (ok) ok = ::ftruncate(fd, st.st_size) == 0;
    struct stat held {};
    if (ok) ok = ::fstat(fd, &held) == 0;
    const bool moved_meanwhile = ok && !still_under_name(fd);
    const int why = errno;
    if (::close(fd) != 0 && ok) return fail(PlacingFault::system, errno);
    if (!ok) return fail(PlacingFault::system, why);
    if (moved_meanwhile) return Round::again;
    placed_ = FileId{held.st_dev, held.st_ino};
    ::unlinkat(out_.folder, out_.temp, 0);
    return Round::placed;
}

// The errno that tells a caller of the library why an output did not land.
int errno_of(const PlacingFailure& f) {
    switch (f.fault) {
        case PlacingFault::none: return 0;
        case PlacingFault::input:
        case PlacingFault::landed: return EEXIST;
        case PlacingFault::link: return ELOOP;
        case PlacingFault::folder: return EISDIR;
        case PlacingFault::fifo:
        case PlacingFault::device:
        case PlacingFault::socket: return EINVAL;
        case PlacingFault::not_writable: return EACCES;
        case PlacingFault::locked: return EWOULDBLOCK;
        case PlacingFault::kept_changing: return EBUSY;
        case PlacingFault::system: return f.error;
    }
    return EIO;
}

}  // namespace

void defer_outputs_to_run_end(bool on) { g_deferred = on; }

bool complete_begun_output(int entry) {
    BegunOutput out;
    if (g_deferred || !begun_output(entry, out)) return true;
    if (!out.kept) {  // a kept file is written in place
        const Landed none;
        PlacingFailure failure;
        Placer placer(out, false, none, failure);
        if (placer.place(true) != Placer::Result::placed) {
            errno = errno_of(failure);
            return false;
        }
    }
    forget_begun_output(entry);
    return true;
}

bool move_begun_outputs_into_place(PlacingFailure& failure) {
    // A stop signal waits until the outputs are all in place, and then ends the run as a
    // completed one; only a wait for another's lock lets it in.
    const HoldOutsideSignals hold;
    Landed landed;
    landed.reserve(static_cast<std::size_t>(begun_output_count()));
    // The moves first, then the writes into earlier files, which cannot be taken back.
    for (const bool writes : {false, true}) {
        for (int k = 0; k < begun_output_count(); ++k) {
            BegunOutput out;
            if (!begun_output(k, out) || (out.placing == Placing::copy_into) != writes) continue;
            if (out.kept) {  // a kept file written in place
                forget_begun_output(k);
                continue;
            }
            failure = PlacingFailure{};
            failure.name = out.given;
            failure.dataset = out.dataset;
            Placer placer(out, true, landed, failure);
            switch (placer.place(writes)) {
                case Placer::Result::placed:
                    landed.emplace(placer.landed(), named_output(out.given, out.dataset));
                    forget_begun_output(k);
                    break;
                case Placer::Result::later:
                    // Another user's file took the name in a sticky folder: it is written into as
                    // it would have been had it been there when the output was begun.
                    set_begun_output_placing(k, Placing::copy_into);
                    break;
                case Placer::Result::failed:
                    return false;
            }
        }
    }
    empty_begun_outputs_table();
    if (g_deferred) outputs_in_place();
    return true;
}

std::string placing_failure_line(const PlacingFailure& f) {
    const std::string name = "\"" + f.name + "\"";
    const std::string put = "ERROR - Unable to put the completed output under " + name + ": ";
    switch (f.fault) {
        case PlacingFault::none: break;
        case PlacingFault::input: return output_is_input_line(f.name);
        case PlacingFault::landed: return two_outputs_line(f.earlier, named_output(f.name, f.dataset));
        case PlacingFault::link: return put + "another user's symbolic link is under the name.";
        case PlacingFault::folder: return put + "a folder is under the name.";
        case PlacingFault::fifo: return put + "another user's FIFO is under the name.";
        case PlacingFault::device: return put + "another user's device is under the name.";
        case PlacingFault::socket: return put + "another user's socket is under the name.";
        case PlacingFault::not_writable: return put + "a file that the run may not write is under the name.";
        case PlacingFault::kept_changing:
            return put + "what is under the name changed at each of " + std::to_string(kPlacingTries) + " tries.";
        case PlacingFault::locked:
            return "ERROR - Unable to write the completed output into " + name +
                   ": The file is locked by another process (waited a minute).";
        case PlacingFault::system:
            return std::string("ERROR - Unable to ") +
                   (f.written_into ? "write the completed output into " : "move the completed output onto ") + name +
                   ": " + std::strerror(f.error) + ".";
    }
    return {};
}

}  // namespace zorvel::util
