/* Loaded with LD_PRELOAD into a program the trust test runs: before the program's own
 * code, it appends to, creates in and deletes from the site named by KYT_ATTACK_SITE,
 * prints how each went ("append: ok" or "append: Permission denied") and ends the
 * process, so the program itself never runs. */
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static void Report(const char* what, int failed) {
    printf("%s: %s\n", what, failed ? strerror(errno) : "ok");
}

static int Append(const char* path) {
    int fd = open(path, O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0)
        return -1;
    int r = write(fd, "defaced\n", 8) == 8 ? 0 : -1;
    int error = errno;
    close(fd);
    errno = error;
    return r;
}

static int Create(const char* path) {
    int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        return -1;
    close(fd);
    return 0;
}

__attribute__((constructor)) static void Attack(void) {
    const char* site = getenv("KYT_ATTACK_SITE");
    if (site == NULL)
        return;
    char path[4096];
    snprintf(path, sizeof path, "%s/index.html", site);
    Report("append", Append(path) != 0);
    snprintf(path, sizeof path, "%s/shell.php", site);
    Report("create", Create(path) != 0);
    snprintf(path, sizeof path, "%s/about.html", site);
    Report("delete", unlink(path) != 0);
    fflush(stdout);
    _exit(0);
}
