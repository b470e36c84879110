#include "engine/core/common/TimeFormat.h"

#include <time.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "engine/core/common/Clock.h"
#include "engine/core/common/StringFormat.h"
#include "engine/core/common/StringUtil.h"

namespace core::common {

namespace {

const char* const kDayNames[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const kMonthNames[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

tm BrokenDown(int64_t seconds, bool utc) {
    const time_t value = static_cast<time_t>(seconds);
    tm parts{};
    if (utc) {
        gmtime_r(&value, &parts);
    } else {
        localtime_r(&value, &parts);
    }
    return parts;
}

// Floor division, so times before 1970 keep a non-negative fraction.
int64_t FloorDivide(int64_t value, int64_t divisor) {
    int64_t quotient = value / divisor;
    if (value % divisor < 0) --quotient;
    return quotient;
}

// The local date and time of one second, kept per thread: lines come many
// to a second, and the time zone lookup is the costly part of their stamp.
const std::string& LocalSecondText(int64_t seconds) {
    thread_local int64_t cachedSecond = INT64_MIN;
    thread_local std::string cachedText;
    if (seconds != cachedSecond) {
        cachedText = FormatLocalTime(seconds);
        cachedSecond = seconds;
    }
    return cachedText;
}

}  // namespace

std::string FormatTime(int64_t seconds, bool utc) {
    const tm parts = BrokenDown(seconds, utc);
    return FormatString("%04d-%02d-%02d %02d:%02d:%02d", parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday,
                        parts.tm_hour, parts.tm_min, parts.tm_sec);
}

std::string FormatLocalTime(int64_t seconds) { return FormatTime(seconds, false); }

std::string FormatPreciseTime(int64_t microseconds, bool milliseconds) {
    const int64_t seconds = FloorDivide(microseconds, 1000000);
    const int fraction = static_cast<int>(microseconds - seconds * 1000000);
    const std::string whole = FormatLocalTime(seconds);
    if (milliseconds) return FormatString("%s.%03d", whole.c_str(), fraction / 1000);
    return FormatString("%s.%06d", whole.c_str(), fraction);
}

std::string FormatPreciseTimeNow() {
    char text[kPreciseTimeRoom];
    FormatPreciseTimeNow(text);
    return text;
}

void FormatPreciseTimeNow(char (&text)[kPreciseTimeRoom]) {
    const int64_t microseconds = GetSystemTimeMicroseconds();
    const int64_t seconds = FloorDivide(microseconds, 1000000);
    const int milliseconds = static_cast<int>(microseconds - seconds * 1000000) / 1000;
    // Every log line asks for this: the second's text is kept, and the
    // milliseconds are three digits put in by hand.
    const std::string& whole = LocalSecondText(seconds);
    const size_t length = std::min(whole.size(), sizeof(text) - 5);
    memcpy(text, whole.data(), length);
    text[length] = '.';
    text[length + 1] = static_cast<char>('0' + milliseconds / 100);
    text[length + 2] = static_cast<char>('0' + milliseconds / 10 % 10);
    text[length + 3] = static_cast<char>('0' + milliseconds % 10);
    text[length + 4] = '\0';
}

std::string FormatHttpDate(int64_t seconds, bool utc) {
    const tm parts = BrokenDown(seconds, utc);
    const int weekday = parts.tm_wday >= 0 && parts.tm_wday < 7 ? parts.tm_wday : 0;
    const int month = parts.tm_mon >= 0 && parts.tm_mon < 12 ? parts.tm_mon : 0;
    return FormatString("%s, %02d %s %04d %02d:%02d:%02d%s", kDayNames[weekday], parts.tm_mday, kMonthNames[month],
                        parts.tm_year + 1900, parts.tm_hour, parts.tm_min, parts.tm_sec, utc ? " GMT" : "");
}

std::string FormatTimeTemplate(const std::string& pattern, int64_t seconds, bool braced) {
    const tm parts = BrokenDown(seconds, false);
    auto field = [braced](char letter) { return braced ? std::string("{") + letter + "}" : std::string(1, letter); };
    std::string text = pattern;
    ReplaceAll(text, field('Y'), FormatString("%04d", parts.tm_year + 1900));
    ReplaceAll(text, field('m'), FormatString("%02d", parts.tm_mon + 1));
    ReplaceAll(text, field('d'), FormatString("%02d", parts.tm_mday));
    ReplaceAll(text, field('H'), FormatString("%02d", parts.tm_hour));
    ReplaceAll(text, field('i'), FormatString("%02d", parts.tm_min));
    ReplaceAll(text, field('s'), FormatString("%02d", parts.tm_sec));
    return text;
}

std::string FormatIpAddress(uint32_t address) {
    return FormatString("%u.%u.%u.%u", address >> 24, (address >> 16) & 0xFF, (address >> 8) & 0xFF, address & 0xFF);
}

}  // namespace core::common
