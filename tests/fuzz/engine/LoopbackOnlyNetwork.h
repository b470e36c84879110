#pragma once
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace fuzzsupport {

// Moves the process into a network namespace of its own where only loopback
// is up. A target whose input can name another host (a redirect, a name to
// resolve) runs there, so nothing an input says can leave the machine.
// Aborts rather than run without it.
inline void EnterLoopbackOnlyNetwork() {
    if (unshare(CLONE_NEWNET) != 0 && unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0) {
        std::perror("fuzz: no network namespace of our own");
        std::abort();
    }
    const int control = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ifreq loopback{};
    std::strncpy(loopback.ifr_name, "lo", IFNAMSIZ - 1);
    bool up = control >= 0 && ioctl(control, SIOCGIFFLAGS, &loopback) == 0;
    loopback.ifr_flags |= IFF_UP;
    up = up && ioctl(control, SIOCSIFFLAGS, &loopback) == 0;
    if (control >= 0) close(control);
    if (!up) {
        std::perror("fuzz: loopback stays down");
        std::abort();
    }
}

}  // namespace fuzzsupport
