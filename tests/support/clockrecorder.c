/* A preload library for running the real program without ever moving the machine's clock:
 * clock_settime and settimeofday are recorded into the file named by CLOCKRECORDER_LOG instead
 * of reaching the kernel. CLOCKRECORDER_RESULT=eperm makes them fail with EPERM after recording,
 * as for a user without the right to set the clock. On load it writes "loaded <pid>", so a test
 * can tell that it is in place before it trusts a recorded value. */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

static void record(const char* line) {
    const char* path = getenv("CLOCKRECORDER_LOG");
    if (path == NULL || *path == '\0') return;
    int fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) return;
    ssize_t ignored = write(fd, line, strlen(line));
    (void)ignored;
    close(fd);
}

static int answer(void) {
    const char* result = getenv("CLOCKRECORDER_RESULT");
    if (result != NULL && strcmp(result, "eperm") == 0) {
        errno = EPERM;
        return -1;
    }
    return 0;
}

__attribute__((constructor)) static void announce(void) {
    char line[64];
    snprintf(line, sizeof line, "loaded %ld\n", (long)getpid());
    record(line);
}

int clock_settime(clockid_t clock, const struct timespec* ts) {
    char line[128];
    snprintf(line, sizeof line, "clock_settime %d %lld %ld\n", (int)clock, (long long)ts->tv_sec,
             (long)ts->tv_nsec);
    record(line);
    return answer();
}

int settimeofday(const struct timeval* tv, const struct timezone* tz) {
    (void)tz;
    char line[128];
    snprintf(line, sizeof line, "settimeofday %lld %ld\n", tv ? (long long)tv->tv_sec : -1LL,
             tv ? (long)tv->tv_usec : -1L);
    record(line);
    return answer();
}
