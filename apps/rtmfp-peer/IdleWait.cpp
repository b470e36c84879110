#include "IdleWait.h"

#include <sys/resource.h>

#include <chrono>
#include <ctime>
#include <thread>

namespace {

// A millisecond or two of idle polls before the loop sleeps.
constexpr std::uint32_t spins_before_sleeping = 500;
// Every so often the spin gives the processor up, so a process that shares
// it (the far end, on a machine with few processors) gets its turn.
constexpr std::uint32_t spins_per_yield = 8;
constexpr auto sleep_length = std::chrono::microseconds(200);

void pause_briefly() {
    for (int i = 0; i < 64; ++i) {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#elif defined(__aarch64__)
        asm volatile("yield");
#endif
    }
}

double thread_cpu_s() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + now.tv_nsec / 1e9;
}

}  // namespace

void IdleWait::after_poll(std::uint32_t ran) {
    if (ran != 0) {
        idle_polls_ = 0;
        return;
    }
    // Only while idle: a busy loop reads no clock.
    const double now = thread_cpu_s();
    if (idle_polls_ != 0) spinning_s_ += now - last_idle_cpu_s_;
    last_idle_cpu_s_ = now;
    if (++idle_polls_ > spins_before_sleeping)
        std::this_thread::sleep_for(sleep_length);
    else
        spin();
}

void IdleWait::spin() {
    // A yield is a system call, dear on a virtual machine: most turns only
    // pause the processor a few microseconds.
    if (idle_polls_ % spins_per_yield == 0)
        std::this_thread::yield();
    else
        pause_briefly();
}

double process_cpu_s() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}
