#include "platform/foundation/UncaughtExceptionHandler.h"

#include <atomic>
#include <cstdlib>

namespace foundation {
namespace {

std::atomic<UncaughtExceptionHandler> installed{nullptr};

[[noreturn]] void terminateWithHandler() {
    if (auto handler = installed.load()) {
        if (auto exception = std::current_exception()) handler(exception);
    }
    std::abort();
}

}  // namespace

void setUncaughtExceptionHandler(UncaughtExceptionHandler handler) {
    installed = handler;
    std::set_terminate(terminateWithHandler);
}

UncaughtExceptionHandler getUncaughtExceptionHandler() { return installed.load(); }

}  // namespace foundation
