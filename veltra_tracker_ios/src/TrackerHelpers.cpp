#include "veltra_tracker_ios/src/TrackerHelpers.h"

#include <sys/time.h>

#include <cstdarg>
#include <cstdio>
#include <random>

#include "platform/log/Log.h"

namespace veltra {

int64_t currentTimeMs() {
    timeval now{};
    gettimeofday(&now, nullptr);
    return int64_t(now.tv_sec) * 1000 + now.tv_usec / 1000;
}

std::string newUuidString() {
    thread_local std::mt19937_64 generator{std::random_device{}()};
    uint8_t bytes[16];
    for (int i = 0; i < 16; i += 8) {
        uint64_t word = generator();
        for (int j = 0; j < 8; ++j) bytes[i + j] = uint8_t(word >> (8 * j));
    }
    bytes[6] = (bytes[6] & 0x0F) | 0x40;  // version 4: random
    bytes[8] = (bytes[8] & 0x3F) | 0x80;  // the RFC 4122 variant
    static const char kHex[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(36);
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
        text += kHex[bytes[i] >> 4];
        text += kHex[bytes[i] & 0x0F];
    }
    return text;
}

std::string replaceAll(const std::string& text, char from, const std::string& to) {
    std::string result;
    result.reserve(text.size());
    for (char c : text) {
        if (c == from)
            result += to;
        else
            result += c;
    }
    return result;
}

void trackerLog(const char* name, const char* format, ...) {
    char text[1024];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    logging::Log::logFormat(logging::kFlagInfo, 0, __FILE__, __func__, __LINE__, "[%s] %s", name, text);
}

}  // namespace veltra
