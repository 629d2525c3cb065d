// The placing of completed outputs (see output_placing.hpp).

#include "util/output_placing.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "util/begun_outputs.hpp"
#include "util/stop_signals.hpp"

namespace zorvel::util {

namespace {

bool g_deferred = false;  // outputs wait for the run's end to be moved into place

// Writes the completed temporary file into the earlier file under the final name, which the run
// may write but not replace, and removes it; false with errno set when that fails. Room for the
// whole output is taken first, so a full disk ends it before the earlier file is changed.
bool write_into(const BegunOutput& output) {
    const int in = ::openat(output.folder, output.temp, O_RDONLY | O_CLOEXEC);
    if (in < 0) return false;
    const int out = ::openat(output.folder, output.final_name, O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
    struct stat st {};
    bool ok = out >= 0 && ::fstat(in, &st) == 0;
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
    if (out >= 0 && ::close(out) != 0 && ok) ok = false;
    ::close(in);
    if (ok) ::unlinkat(output.folder, output.temp, 0);
    errno = ok ? 0 : why;
    return ok;
}

// Puts a completed output in place by its entry's way; false with errno set when that fails.
bool place(const BegunOutput& out) {
    if (out.kept) return true;  // a kept file written in place
    if (out.placing == Placing::copy_into) return write_into(out);
    // The new file takes the permissions of the one it replaces.
    struct stat old {};
    if (::fstatat(out.folder, out.final_name, &old, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(old.st_mode))
        (void)::fchmodat(out.folder, out.temp, old.st_mode & 07777, 0);
    return ::renameat(out.folder, out.temp, out.folder, out.final_name) == 0;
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
    const HoldStopSignals hold;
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
