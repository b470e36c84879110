#include "platform/foundation/ZoneInfo.h"

#include <algorithm>
#include <cctype>

#include "platform/foundation/Calendar.h"

namespace foundation {

// "M<month>.<week>.<weekday>[/time]": the week-th weekday (0 Sunday) of the
// month, week 5 meaning the last; at time local (standard or daylight) time.
struct ZoneInfo::Rule {
    struct Change {
        int month = 0, week = 0, weekday = 0;
        int32_t time = 7200;
    };
    int32_t standardOffset = 0;  // seconds east of UTC
    std::optional<int32_t> daylightOffset;
    Change start, end;
};

namespace {

int64_t yearOf(int64_t utcSeconds) {
    int64_t days = utcSeconds >= 0 ? utcSeconds / 86400 : (utcSeconds - 86399) / 86400;
    return Calendar::civilFromDays(days).year;
}

// Local seconds since 1970 (no offset applied) of a change in a year.
int64_t changeTime(const ZoneInfo::Rule::Change& change, int64_t year);

class Cursor {
public:
    explicit Cursor(const std::string& text) : text_(text) {}
    bool done() const { return at_ >= text_.size(); }
    char peek() const { return done() ? '\0' : text_[at_]; }
    bool take(char c) {
        if (peek() != c) return false;
        ++at_;
        return true;
    }
    std::optional<int> number(int maximum) {
        if (!std::isdigit(static_cast<unsigned char>(peek()))) return std::nullopt;
        int value = 0;
        while (std::isdigit(static_cast<unsigned char>(peek()))) {
            value = value * 10 + (text_[at_++] - '0');
            if (value > maximum) return std::nullopt;
        }
        return value;
    }
    bool name() {
        if (take('<')) {
            size_t close = text_.find('>', at_);
            if (close == std::string::npos) return false;
            at_ = close + 1;
            return true;
        }
        size_t start = at_;
        while (std::isalpha(static_cast<unsigned char>(peek()))) ++at_;
        return at_ - start >= 3;
    }
    // [+-]hh[:mm[:ss]] as seconds.
    std::optional<int32_t> clock(int maxHours) {
        int sign = 1;
        if (take('-'))
            sign = -1;
        else
            take('+');
        auto hours = number(maxHours);
        if (!hours) return std::nullopt;
        int32_t seconds = *hours * 3600;
        if (take(':')) {
            auto minutes = number(59);
            if (!minutes) return std::nullopt;
            seconds += *minutes * 60;
            if (take(':')) {
                auto secs = number(59);
                if (!secs) return std::nullopt;
                seconds += *secs;
            }
        }
        return sign * seconds;
    }

private:
    const std::string& text_;
    size_t at_ = 0;
};

std::optional<ZoneInfo::Rule::Change> parseChange(Cursor& cursor) {
    ZoneInfo::Rule::Change change;
    if (!cursor.take('M')) return std::nullopt;  // only the month form is in use today
    auto month = cursor.number(12);
    if (!month || *month < 1 || !cursor.take('.')) return std::nullopt;
    auto week = cursor.number(5);
    if (!week || *week < 1 || !cursor.take('.')) return std::nullopt;
    auto weekday = cursor.number(6);
    if (!weekday) return std::nullopt;
    change.month = *month;
    change.week = *week;
    change.weekday = *weekday;
    if (cursor.take('/')) {
        auto time = cursor.clock(167);
        if (!time) return std::nullopt;
        change.time = *time;
    }
    return change;
}

int64_t changeTime(const ZoneInfo::Rule::Change& change, int64_t year) {
    int64_t first = Calendar::daysFromCivil(year, change.month, 1);
    int firstWeekday = static_cast<int>(((first % 7) + 11) % 7);  // 1970-01-01 was a Thursday (4)
    int day = 1 + (change.weekday - firstWeekday + 7) % 7 + (change.week - 1) * 7;
    int length = Calendar::daysInMonth(year, change.month);
    while (day > length) day -= 7;
    return (first + day - 1) * 86400 + change.time;
}

uint32_t readBig32(const std::string& bytes, size_t at) {
    return (uint32_t(uint8_t(bytes[at])) << 24) | (uint32_t(uint8_t(bytes[at + 1])) << 16) |
           (uint32_t(uint8_t(bytes[at + 2])) << 8) | uint32_t(uint8_t(bytes[at + 3]));
}

int64_t readBig64(const std::string& bytes, size_t at) {
    return static_cast<int64_t>((uint64_t(readBig32(bytes, at)) << 32) | readBig32(bytes, at + 4));
}

}  // namespace

struct ZoneInfoParser {
    struct Counts {
        uint32_t isut, isstd, leap, time, type, chars;
    };

    static std::optional<Counts> header(const std::string& bytes, size_t at) {
        if (bytes.size() < at + 44 || bytes.compare(at, 4, "TZif") != 0) return std::nullopt;
        Counts c{readBig32(bytes, at + 20), readBig32(bytes, at + 24), readBig32(bytes, at + 28),
                 readBig32(bytes, at + 32), readBig32(bytes, at + 36), readBig32(bytes, at + 40)};
        if (c.type == 0 || c.type > 256 || c.time > 100000 || c.leap > 100000 || c.chars > 100000) return std::nullopt;
        if (c.isut > c.type || c.isstd > c.type) return std::nullopt;
        return c;
    }

    static size_t blockSize(const Counts& c, size_t timeSize) {
        return c.time * timeSize + c.time + c.type * 6 + c.chars + c.leap * (timeSize + 4) + c.isstd + c.isut;
    }

    static bool block(ZoneInfo& zone, const std::string& bytes, size_t at, const Counts& c, size_t timeSize) {
        if (bytes.size() < at + blockSize(c, timeSize)) return false;
        size_t types = at + c.time * timeSize + c.time;
        std::vector<int32_t> offsets;
        for (uint32_t i = 0; i < c.type; ++i) {
            offsets.push_back(static_cast<int32_t>(readBig32(bytes, types + i * 6)));
        }
        zone.initialOffset_ = offsets[0];
        for (uint32_t i = 0; i < c.time; ++i) {
            int64_t when =
                timeSize == 8 ? readBig64(bytes, at + i * 8) : static_cast<int32_t>(readBig32(bytes, at + i * 4));
            uint8_t index = static_cast<uint8_t>(bytes[at + c.time * timeSize + i]);
            if (index >= c.type) return false;
            if (!zone.transitions_.empty() && when <= zone.transitions_.back().at) return false;
            zone.transitions_.push_back({when, offsets[index]});
        }
        return true;
    }
};

std::optional<ZoneInfo> ZoneInfo::parse(const std::string& bytes) {
    auto first = ZoneInfoParser::header(bytes, 0);
    if (!first) return std::nullopt;
    ZoneInfo zone;
    char version = bytes[4];
    if (version == '\0') {
        if (!ZoneInfoParser::block(zone, bytes, 44, *first, 4)) return std::nullopt;
        return zone;
    }
    size_t second = 44 + ZoneInfoParser::blockSize(*first, 4);
    auto counts = ZoneInfoParser::header(bytes, second);
    if (!counts || !ZoneInfoParser::block(zone, bytes, second + 44, *counts, 8)) return std::nullopt;
    size_t footer = second + 44 + ZoneInfoParser::blockSize(*counts, 8);
    if (footer < bytes.size() && bytes[footer] == '\n') {
        size_t end = bytes.find('\n', footer + 1);
        if (end != std::string::npos && end > footer + 1) {
            if (auto rule = fromPosixRule(bytes.substr(footer + 1, end - footer - 1))) zone.rule_ = rule->rule_;
        }
    }
    return zone;
}

std::optional<ZoneInfo> ZoneInfo::fromPosixRule(const std::string& text) {
    Cursor cursor(text);
    Rule rule;
    if (!cursor.name()) return std::nullopt;
    auto standard = cursor.clock(24);
    if (!standard) return std::nullopt;
    rule.standardOffset = -*standard;  // POSIX counts west of UTC as positive
    if (!cursor.done()) {
        if (!cursor.name()) return std::nullopt;
        rule.daylightOffset = rule.standardOffset + 3600;
        if (cursor.peek() != ',' && !cursor.done()) {
            auto daylight = cursor.clock(24);
            if (!daylight) return std::nullopt;
            rule.daylightOffset = -*daylight;
        }
        auto start = cursor.take(',') ? parseChange(cursor) : std::nullopt;
        auto end = start && cursor.take(',') ? parseChange(cursor) : std::nullopt;
        if (!start || !end || !cursor.done()) return std::nullopt;
        rule.start = *start;
        rule.end = *end;
    }
    ZoneInfo zone;
    zone.initialOffset_ = rule.standardOffset;
    zone.rule_ = std::make_shared<const Rule>(rule);
    return zone;
}

int32_t ZoneInfo::offsetAt(int64_t utcSeconds) const {
    if (!transitions_.empty() && (utcSeconds < transitions_.back().at || !rule_)) {
        auto after = std::upper_bound(transitions_.begin(), transitions_.end(), utcSeconds,
                                      [](int64_t t, const Transition& tr) { return t < tr.at; });
        return after == transitions_.begin() ? initialOffset_ : std::prev(after)->offset;
    }
    if (!rule_) return initialOffset_;
    if (!rule_->daylightOffset) return rule_->standardOffset;
    // The start is given in standard time, the end in daylight time.
    int64_t year = yearOf(utcSeconds + rule_->standardOffset);
    int64_t start = changeTime(rule_->start, year) - rule_->standardOffset;
    int64_t end = changeTime(rule_->end, year) - *rule_->daylightOffset;
    bool daylight = start < end ? (utcSeconds >= start && utcSeconds < end)
                                : (utcSeconds >= start || utcSeconds < end);  // southern hemisphere
    return daylight ? *rule_->daylightOffset : rule_->standardOffset;
}

}  // namespace foundation
