#pragma once

namespace foundation {

// Marks the steps of a start for scripts/bench-startup. When the
// environment variable WN_STARTUP_TRACE holds the time at which the
// launcher started the process (CLOCK_MONOTONIC, in nanoseconds), each mark
// prints "startup: <step> <milliseconds since then>" to standard error;
// otherwise marks cost one check and print nothing.
class StartupTrace {
public:
    static void mark(const char* step);
    // Marks step the first time only (for steps reached on every drawing).
    static void markOnce(const char* step);
};

}  // namespace foundation
