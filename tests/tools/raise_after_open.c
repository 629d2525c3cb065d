/* Preloaded into a run of zorvel (LD_PRELOAD): raises SIGTERM in the moment of the open that
 * makes an output's temporary file, as a signal that comes in that moment would. It marks that
 * it did so by making the file named by ZORVEL_RAISED_MARK, so a test can tell a run it reached
 * from one it did not (a build whose own open comes before this one, as under the address
 * sanitizer). By default the signal comes as soon as the open has made the file, before the run
 * has the descriptor in hand. With ZORVEL_RAISE_ON_TAKEN set, another process's file is made
 * under the temporary name first, so that the run's open fails with EEXIST, and the signal comes
 * as that failed open returns. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

typedef int (*open_fn)(const char*, int, ...);
typedef int (*openat_fn)(int, const char*, int, ...);

static int raised;

/* Makes the mark, once, and raises the signal. */
static void raise_once(void) {
    static open_fn real;
    if (real == NULL) real = (open_fn)dlsym(RTLD_NEXT, "open");
    const char* mark = getenv("ZORVEL_RAISED_MARK");
    if (raised || mark == NULL) return;
    raised = 1;
    const int made = real(mark, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (made >= 0) close(made);
    raise(SIGTERM);
}

/* True for the open that makes a temporary output. */
static int makes_temporary(const char* path, int flags) {
    return (flags & O_EXCL) && strstr(path, ".zorvel-") != NULL && getenv("ZORVEL_RAISED_MARK") != NULL;
}

/* The open of the system in the folder, with the signal around it as set up. */
static int open_in(int folder, const char* path, int flags, mode_t mode) {
    static openat_fn real;
    if (real == NULL) real = (openat_fn)dlsym(RTLD_NEXT, "openat");
    const int taken = !raised && makes_temporary(path, flags) && getenv("ZORVEL_RAISE_ON_TAKEN") != NULL;
    if (taken) {
        const int other = real(folder, path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (other >= 0) {
            (void)write(other, "another run's file", 18);
            close(other);
        }
    }
    const int fd = real(folder, path, flags, mode);
    const int why = errno;
    if (taken && fd < 0 && why == EEXIST) raise_once();
    if (!taken && fd >= 0 && makes_temporary(path, flags) && getenv("ZORVEL_RAISE_ON_TAKEN") == NULL) raise_once();
    errno = why;
    return fd;
}

/* The mode argument of an open that creates. */
#define MODE_OF(flags, last)                      \
    mode_t mode = 0;                              \
    if ((flags) & O_CREAT) {                      \
        va_list ap;                               \
        va_start(ap, last);                       \
        mode = (mode_t)va_arg(ap, int);           \
        va_end(ap);                               \
    }

int open(const char* path, int flags, ...) {
    MODE_OF(flags, flags)
    return open_in(AT_FDCWD, path, flags, mode);
}

int openat(int folder, const char* path, int flags, ...) {
    MODE_OF(flags, flags)
    return open_in(folder, path, flags, mode);
}

/* The same opens under their large-file names (one function each on 64-bit systems). */
int open64(const char* path, int flags, ...) __attribute__((alias("open")));
int openat64(int folder, const char* path, int flags, ...) __attribute__((alias("openat")));
