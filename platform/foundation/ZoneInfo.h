#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace foundation {

// The offset rules of one time zone, read from a compiled zoneinfo (TZif)
// file: its transitions, then the POSIX TZ rule of the file's footer for
// times after the last transition.
class ZoneInfo {
public:
    // nullopt when the bytes are not a well-formed TZif file.
    static std::optional<ZoneInfo> parse(const std::string& bytes);
    // A POSIX TZ rule alone, such as "CST-8" or "CET-1CEST,M3.5.0,M10.5.0/3".
    static std::optional<ZoneInfo> fromPosixRule(const std::string& rule);

    // Seconds east of UTC at this instant (seconds since 1970).
    int32_t offsetAt(int64_t utcSeconds) const;

    struct Rule;  // the footer's rule, parsed

private:
    struct Transition {
        int64_t at;
        int32_t offset;
    };
    std::vector<Transition> transitions_;
    int32_t initialOffset_ = 0;
    std::shared_ptr<const Rule> rule_;

    friend struct ZoneInfoParser;
};

}  // namespace foundation
