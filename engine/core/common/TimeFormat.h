#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// Time texts. Times are seconds since 1970 unless a name says otherwise.
namespace core::common {

// "YYYY-MM-DD hh:mm:ss" in UTC or local time.
std::string FormatTime(int64_t seconds, bool utc);
std::string FormatLocalTime(int64_t seconds);
// Local time with ".mmm" (milliseconds true) or ".uuuuuu".
std::string FormatPreciseTime(int64_t microseconds, bool milliseconds);
// The time of day with milliseconds: the time text of log lines.
std::string FormatPreciseTimeNow();
// The same into the caller's buffer, without allocating: the log stamps
// every line with it.
constexpr size_t kPreciseTimeRoom = 32;
void FormatPreciseTimeNow(char (&text)[kPreciseTimeRoom]);
// "Sun, 06 Nov 1994 08:49:37 GMT" in UTC; local time has no zone suffix.
std::string FormatHttpDate(int64_t seconds, bool utc);
// Fills the local time into a template: "{Y}" (braced) or bare "Y" for the
// year, and likewise m, d, H, i, s for month, day, hour, minute, second.
std::string FormatTimeTemplate(const std::string& pattern, int64_t seconds, bool braced);
// A host-order IPv4 address as "a.b.c.d".
std::string FormatIpAddress(uint32_t address);

}  // namespace core::common
