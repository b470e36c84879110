#include "engine/core/common/Process.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace core::common {

int GetLastErrorCode() { return errno; }

void SetLastErrorCode(int code) { errno = code; }

bool FailWith(int code) {
    errno = code;
    return false;
}

std::string GetErrorText(int code) {
    if (code == -1) code = errno;
    char buffer[256];
    // The GNU strerror_r returns its text, which may or may not be buffer.
    return strerror_r(code, buffer, sizeof(buffer));
}

bool GetEnvironmentVariable(const std::string& name, std::string& value) {
    const char* found = std::getenv(name.c_str());
    if (found == nullptr) return false;
    value = found;
    return true;
}

uint32_t GetProcessId() { return static_cast<uint32_t>(getpid()); }

uint32_t GetThreadId() { return static_cast<uint32_t>(syscall(SYS_gettid)); }

void SleepMilliseconds(uint32_t milliseconds) { usleep(static_cast<useconds_t>(milliseconds) * 1000); }

void ExitProcess(int status) { std::exit(status); }

}  // namespace core::common
