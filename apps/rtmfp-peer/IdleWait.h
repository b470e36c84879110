#pragma once
#include <chrono>
#include <cstdint>

// What the tool's loop does after a poll that found nothing. Right after
// work the far end's answer is usually a few microseconds away, and a sleep
// would leave it waiting in the socket for the sleep's whole length: the
// loop first spins, and sleeps once it has been idle a while. It also keeps
// the time such polls and waits took, so a run can tell its work from its
// waiting.
class IdleWait {
public:
    using clock = std::chrono::steady_clock;

    // poll_began: when the poll that returned ran began.
    void after_poll(std::uint32_t ran, clock::time_point poll_began);

    // Seconds spent in polls that found nothing and in the spinning after
    // them (not in sleeps, which cost no processor time).
    double spinning_s() const { return std::chrono::duration<double>(spinning_).count(); }

private:
    void spin();

    std::uint32_t idle_polls_ = 0;
    clock::duration spinning_{};
};

// The processor time this process used so far, user and system, in seconds.
double process_cpu_s();
