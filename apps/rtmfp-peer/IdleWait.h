#pragma once
#include <cstdint>

// What the tool's loop does after a poll that found nothing. Right after
// work the far end's answer is usually a few microseconds away, and a sleep
// would leave it waiting in the socket for the sleep's whole length: the
// loop first spins, and sleeps once it has been idle a while. It also keeps
// the processor time its idle turns took, so a run can tell its work from
// its waiting.
class IdleWait {
public:
    void after_poll(std::uint32_t ran);

    // Processor seconds this thread spent from the end of one poll that
    // found nothing to the end of the next such poll: the polls themselves
    // and the spinning between them.
    double spinning_s() const { return spinning_s_; }

private:
    void spin();

    std::uint32_t idle_polls_ = 0;
    // The thread's processor time at the end of the last idle poll.
    double last_idle_cpu_s_ = 0;
    double spinning_s_ = 0;
};

// The processor time this process used so far, user and system, in seconds.
double process_cpu_s();
