#include "tests/support/EngineLoop.h"

#include "platform/foundation/Asio.h"

namespace testsupport {

bool runEngineUntil(boost::asio::io_context& context, const std::function<bool()>& done, double seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        if (context.stopped()) context.restart();
        context.run_one_for(std::chrono::milliseconds(10));
    }
    return true;
}

EngineLoop::EngineLoop() : context_(std::make_unique<boost::asio::io_context>()) {}

EngineLoop::~EngineLoop() = default;

size_t EngineLoop::poll() { return context_->poll(); }

size_t EngineLoop::run() { return context_->run(); }

size_t EngineLoop::runFor(std::chrono::milliseconds period) { return context_->run_for(period); }

void EngineLoop::stop() { context_->stop(); }

bool EngineLoop::stopped() const { return context_->stopped(); }

void EngineLoop::restart() { context_->restart(); }

}  // namespace testsupport
