// Preloaded into a server, holds one socket between its bind and its listen,
// so a test can start a second server on the same port in that gap, as two
// programs starting at once can.
//   LISTEN_HOLD_PORT  the local port whose first listen is held
//   LISTEN_HOLD_DIR   "held" appears there while the listen waits; it goes on
//                     once "go" exists there, or after a minute
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

static int BoundPort(int fd) {
    struct sockaddr_storage address;
    socklen_t length = sizeof address;
    if (getsockname(fd, (struct sockaddr*)&address, &length) != 0) return -1;
    if (address.ss_family == AF_INET) return ntohs(((struct sockaddr_in*)&address)->sin_port);
    if (address.ss_family == AF_INET6) return ntohs(((struct sockaddr_in6*)&address)->sin6_port);
    return -1;
}

static int TakeHold(int fd) {
    static int taken = 0;
    const char* port = getenv("LISTEN_HOLD_PORT");
    if (port == NULL || getenv("LISTEN_HOLD_DIR") == NULL || BoundPort(fd) != atoi(port)) return 0;
    return __atomic_exchange_n(&taken, 1, __ATOMIC_SEQ_CST) == 0;
}

static void Hold(void) {
    const char* dir = getenv("LISTEN_HOLD_DIR");
    char held[4096];
    char go[4096];
    snprintf(held, sizeof held, "%s/held", dir);
    snprintf(go, sizeof go, "%s/go", dir);
    const int file = open(held, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (file >= 0) close(file);
    const struct timespec pause = {0, 10 * 1000 * 1000};
    for (int waited = 0; waited < 6000 && access(go, F_OK) != 0; ++waited) nanosleep(&pause, NULL);
}

int listen(int fd, int backlog) {
    int (*real)(int, int) = (int (*)(int, int))dlsym(RTLD_NEXT, "listen");
    if (TakeHold(fd)) Hold();
    return real(fd, backlog);
}
