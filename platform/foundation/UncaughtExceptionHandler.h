#pragma once
#include <exception>

namespace foundation {

// Called with an exception that nothing caught, just before the process
// ends abnormally (as it would without a handler); a handler cannot stop it.
using UncaughtExceptionHandler = void (*)(std::exception_ptr exception);

// Installs the handler (null removes it) in front of the process's
// termination step.
void setUncaughtExceptionHandler(UncaughtExceptionHandler handler);
UncaughtExceptionHandler getUncaughtExceptionHandler();

}  // namespace foundation
