/* Counts the disk syncs (fsync, fdatasync) of the process it is preloaded
 * into (LD_PRELOAD) and keeps the count in the file ZL_SYNC_COUNT_FILE
 * names: one decimal number, rewritten in place after every call, so that a
 * benchmark reads it while the process runs and after it was killed. The
 * calls themselves go on to the C library unchanged; without the variable
 * nothing is written. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

static long g_syncs;
static int g_fd = -2;

static void note(void)
{
    long n = __atomic_add_fetch(&g_syncs, 1, __ATOMIC_SEQ_CST);
    if (g_fd == -2) {
        const char* file = getenv("ZL_SYNC_COUNT_FILE");
        g_fd = file ? open(file, O_WRONLY | O_CREAT | O_CLOEXEC, 0600) : -1;
    }
    if (g_fd < 0)
        return;
    /* Fixed width: the number never leaves an older, longer one's tail. */
    char text[24];
    int len = snprintf(text, sizeof text, "%20ld\n", n);
    if (pwrite(g_fd, text, (size_t)len, 0) < 0)
        return;
}

int fsync(int fd)
{
    static int (*real)(int);
    if (!real)
        real = (int (*)(int))dlsym(RTLD_NEXT, "fsync");
    note();
    return real(fd);
}

int fdatasync(int fd)
{
    static int (*real)(int);
    if (!real)
        real = (int (*)(int))dlsym(RTLD_NEXT, "fdatasync");
    note();
    return real(fd);
}
