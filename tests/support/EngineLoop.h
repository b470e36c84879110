#pragma once
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>

namespace boost::asio {
class io_context;
}

namespace testsupport {

// Runs context's handlers until done() holds or seconds of real time pass;
// true when done() held. A context that ran out of work is restarted. The
// default, as runMainUntil's, waits for what a loopback exchange does at
// once, also under a sanitizer on a machine loaded for seconds; a wait for
// something that must not happen names its own, short time.
bool runEngineUntil(boost::asio::io_context& context, const std::function<bool()>& done, double seconds = 30.0);

// An engine I/O service that a test drives on its own thread. Fixtures hold
// one instead of an io_context, so their headers stay free of Asio; engine
// objects take it wherever they take the context.
class EngineLoop {
public:
    EngineLoop();
    ~EngineLoop();
    EngineLoop(const EngineLoop&) = delete;
    EngineLoop& operator=(const EngineLoop&) = delete;

    boost::asio::io_context& context() { return *context_; }
    operator boost::asio::io_context&() { return *context_; }

    // Runs the handlers that are ready, without waiting; returns how many ran.
    size_t poll();
    // Runs handlers until none is left.
    size_t run();
    // Runs handlers for this long of real time, or until none is left.
    size_t runFor(std::chrono::milliseconds period);
    bool runUntil(const std::function<bool()>& done, double seconds = 30.0) {
        return runEngineUntil(*context_, done, seconds);
    }
    void stop();
    bool stopped() const;
    // Lets the loop run again after it ran out of work or was stopped.
    void restart();

private:
    std::unique_ptr<boost::asio::io_context> context_;
};

}  // namespace testsupport
