/* Preloaded into a run of zorvel (LD_PRELOAD): the first move of a completed output onto a name
 * that must stay free (renameat2 with RENAME_NOREPLACE) finds the name taken, as when another
 * program makes a file there in that moment. It makes that file first, holding "taken first",
 * of the mode in ZORVEL_TAKE_NAME_MODE (octal), then lets the move go on. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

typedef int (*renameat2_fn)(int, const char*, int, const char*, unsigned int);

/* The move of the system, after the name is taken once. */
int renameat2(int from_dir, const char* from, int to_dir, const char* to, unsigned int flags) {
    static renameat2_fn real;
    static int taken;
    if (real == NULL) real = (renameat2_fn)dlsym(RTLD_NEXT, "renameat2");
    const char* mode = getenv("ZORVEL_TAKE_NAME_MODE");
    if ((flags & RENAME_NOREPLACE) && mode != NULL && !taken) {
        taken = 1;
        const int fd = openat(to_dir, to, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, (mode_t)strtol(mode, NULL, 8));
        if (fd >= 0) {
            const char text[] = "taken first";
            if (write(fd, text, sizeof text - 1) < 0) perror("take_name_first");
            close(fd);
        }
    }
    return real(from_dir, from, to_dir, to, flags);
}
