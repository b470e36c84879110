#pragma once
#include <cstdarg>
#include <cstddef>

namespace core::common {

// vsnprintf, quicker for the patterns the engine's log lines and HTTP heads
// are made of: text with plain %s, %c, %% and %d %i %u %x %X, the last with
// the l, ll, z, j or t length letters and no flags, width or precision.
// Anything else (a flag, a width, a float, %p, a null %s) or a text that
// does not fit formats the whole pattern again with vsnprintf, so the
// buffer and the result are always vsnprintf's own.
int QuickVsnprintf(char* buffer, size_t size, const char* format, va_list arguments);

}  // namespace core::common
