#pragma once
#include <cstdint>
#include <string>

// Small process helpers. Failures elsewhere in core::common leave their
// reason in the calling thread's errno, which these read and set.
namespace core::common {

int GetLastErrorCode();
void SetLastErrorCode(int code);
// Sets the error code and returns false, for a failing call that returns
// whether it succeeded.
bool FailWith(int code);

// The C library's text for an error number; -1 means the current errno.
std::string GetErrorText(int code = -1);

// False, with value left as it was, when the variable is not set.
bool GetEnvironmentVariable(const std::string& name, std::string& value);

uint32_t GetProcessId();
// The kernel's identifier of the calling thread.
uint32_t GetThreadId();

void SleepMilliseconds(uint32_t milliseconds);
[[noreturn]] void ExitProcess(int status);

}  // namespace core::common
