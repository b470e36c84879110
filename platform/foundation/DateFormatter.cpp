#include "platform/foundation/DateFormatter.h"

#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <type_traits>

#include "platform/foundation/Calendar.h"

namespace foundation {
namespace {

using Token = DateFormatter::Token;

bool isPatternLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool isNumericField(const Token& t) {
    switch (t.letter) {
        case 'y':
        case 'd':
        case 'H':
        case 'h':
        case 'K':
        case 'k':
        case 'm':
        case 's':
        case 'S': return true;
        case 'M':
        case 'L': return t.count <= 2;
        default: return false;
    }
}

std::vector<Token> tokenize(const std::string& pattern) {
    std::vector<Token> tokens;
    auto literal = [&](const std::string& text) {
        if (text.empty()) return;
        if (tokens.empty() || tokens.back().letter != 0) tokens.push_back(Token{});
        tokens.back().literal += text;
    };
    for (size_t i = 0; i < pattern.size();) {
        char c = pattern[i];
        if (c == '\'') {
            if (i + 1 < pattern.size() && pattern[i + 1] == '\'') {
                literal("'");
                i += 2;
                continue;
            }
            // Quoted text runs to the closing quote, or to the end when the
            // quote is never closed.
            std::string text;
            size_t j = i + 1;
            for (; j < pattern.size(); ++j) {
                if (pattern[j] != '\'')
                    text += pattern[j];
                else if (j + 1 < pattern.size() && pattern[j + 1] == '\'')
                    text += pattern[j++];
                else
                    break;
            }
            literal(text);
            i = j + 1;
        } else if (isPatternLetter(c)) {
            size_t j = i;
            while (j < pattern.size() && pattern[j] == c) ++j;
            tokens.push_back(Token{c, static_cast<int>(j - i), {}});
            i = j;
        } else {
            literal(std::string(1, c));
            ++i;
        }
    }
    return tokens;
}

std::string padded(int64_t value, int width) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%0*lld", width, static_cast<long long>(value));
    return buffer;
}

std::string offsetText(int seconds, bool withColon) {
    int magnitude = std::abs(seconds);
    std::string text = seconds < 0 ? "-" : "+";
    text += padded(magnitude / 3600, 2);
    if (withColon) text += ":";
    return text + padded(magnitude / 60 % 60, 2);
}

std::string field(const Token& t, const DateComponents& c, int offset, const Locale& locale) {
    switch (t.letter) {
        case 'y': return t.count == 2 ? padded(((c.year % 100) + 100) % 100, 2) : padded(c.year, t.count);
        case 'M':
        case 'L':
            if (t.count >= 4) return locale.months[c.month - 1];
            if (t.count == 3) return locale.shortMonths[c.month - 1];
            return padded(c.month, t.count);
        case 'd': return padded(c.day, t.count);
        case 'H': return padded(c.hour, t.count);
        case 'k': return padded(c.hour == 0 ? 24 : c.hour, t.count);
        case 'K': return padded(c.hour % 12, t.count);
        case 'h': return padded(c.hour % 12 == 0 ? 12 : c.hour % 12, t.count);
        case 'm': return padded(c.minute, t.count);
        case 's': return padded(c.second, t.count);
        case 'S': {
            std::string digits = padded(c.nanosecond, 9);
            return t.count <= 9 ? digits.substr(0, size_t(t.count)) : digits + std::string(size_t(t.count - 9), '0');
        }
        case 'a': return locale.amPm[c.hour < 12 ? 0 : 1];
        case 'E': return t.count >= 4 ? locale.weekdays[c.weekday - 1] : locale.shortWeekdays[c.weekday - 1];
        case 'Z': return t.count >= 5 ? (offset == 0 ? "Z" : offsetText(offset, true)) : offsetText(offset, false);
        default: return std::string(size_t(t.count), t.letter);
    }
}

// Parsing state: the fields read so far.
struct Parsed {
    DateComponents c;
    std::optional<int> hour12;
    std::optional<bool> pm;
    std::optional<int> offset;
};

class TextReader {
public:
    explicit TextReader(const std::string& text) : text_(text) {}
    bool done() const { return at_ == text_.size(); }

    bool literal(const std::string& expected) {
        if (text_.compare(at_, expected.size(), expected) != 0) return false;
        at_ += expected.size();
        return true;
    }

    // exactWidth > 0 reads exactly that many digits (abutting fields).
    std::optional<int64_t> number(int exactWidth, bool allowSign = false) {
        size_t start = at_;
        bool negative = allowSign && at_ < text_.size() && text_[at_] == '-';
        if (negative) ++at_;
        size_t digitsStart = at_;
        size_t limit = exactWidth > 0 ? at_ + size_t(exactWidth) : at_ + 10;
        int64_t value = 0;
        while (at_ < text_.size() && at_ < limit && std::isdigit(static_cast<unsigned char>(text_[at_]))) {
            value = value * 10 + (text_[at_++] - '0');
        }
        size_t width = at_ - digitsStart;
        if (width == 0 || (exactWidth > 0 && width != size_t(exactWidth))) {
            at_ = start;
            return std::nullopt;
        }
        return negative ? -value : value;
    }

    // Index of the longest word of the list that the text continues with.
    template <size_t N>
    std::optional<int> word(const std::array<std::string, N>& words) {
        std::optional<int> best;
        size_t bestLength = 0;
        for (size_t i = 0; i < N; ++i) {
            const std::string& w = words[i];
            if (w.size() <= bestLength || text_.size() - at_ < w.size()) continue;
            bool same = true;
            for (size_t k = 0; k < w.size() && same; ++k) {
                same = std::tolower(static_cast<unsigned char>(text_[at_ + k])) ==
                       std::tolower(static_cast<unsigned char>(w[k]));
            }
            if (same) {
                best = static_cast<int>(i);
                bestLength = w.size();
            }
        }
        at_ += bestLength;
        return best;
    }

    std::optional<int> offset() {
        if (literal("Z")) return 0;
        if (at_ >= text_.size() || (text_[at_] != '+' && text_[at_] != '-')) return std::nullopt;
        int sign = text_[at_++] == '-' ? -1 : 1;
        auto hours = number(2);
        if (!hours) return std::nullopt;
        literal(":");
        auto minutes = number(2);
        if (!minutes || *hours > 18 || *minutes > 59) return std::nullopt;
        return sign * static_cast<int>(*hours * 3600 + *minutes * 60);
    }

private:
    const std::string& text_;
    size_t at_ = 0;
};

bool parseField(const Token& t, bool abutting, TextReader& in, Parsed& p, const Locale& locale) {
    int width = abutting ? t.count : 0;
    auto read = [&](auto& into, int64_t low, int64_t high) {
        auto value = in.number(width);
        if (!value || *value < low || *value > high) return false;
        into = static_cast<std::remove_reference_t<decltype(into)>>(*value);
        return true;
    };
    switch (t.letter) {
        case 'y': {
            auto value = in.number(width);
            if (!value) return false;
            p.c.year = t.count == 2 && *value < 100 ? 2000 + *value : *value;
            return true;
        }
        case 'M':
        case 'L':
            if (t.count >= 3) {
                auto index = in.word(t.count >= 4 ? locale.months : locale.shortMonths);
                if (!index) return false;
                p.c.month = *index + 1;
                return true;
            }
            return read(p.c.month, 1, 12);
        case 'd': return read(p.c.day, 1, 31);
        case 'H': return read(p.c.hour, 0, 23);
        case 'k': {
            int hour = 0;
            if (!read(hour, 1, 24)) return false;
            p.c.hour = hour % 24;
            return true;
        }
        case 'K':
        case 'h': {
            int hour = 0;
            if (!read(hour, t.letter == 'h' ? 1 : 0, t.letter == 'h' ? 12 : 11)) return false;
            p.hour12 = hour % 12;
            return true;
        }
        case 'm': return read(p.c.minute, 0, 59);
        case 's': return read(p.c.second, 0, 59);
        case 'S': {
            auto value = in.number(width);
            if (!value) return false;
            int digits = width > 0 ? width : static_cast<int>(std::to_string(*value).size());
            double fraction = static_cast<double>(*value) / std::pow(10.0, digits);
            p.c.nanosecond = static_cast<int>(std::lround(fraction * 1e9)) % 1000000000;
            return true;
        }
        case 'a': {
            auto index = in.word(locale.amPm);
            if (!index) return false;
            p.pm = *index == 1;
            return true;
        }
        case 'E': {
            auto index = in.word(t.count >= 4 ? locale.weekdays : locale.shortWeekdays);
            return index.has_value();  // the weekday does not decide the date
        }
        case 'Z': {
            auto offset = in.offset();
            if (!offset) return false;
            p.offset = offset;
            return true;
        }
        default: return in.literal(std::string(size_t(t.count), t.letter));
    }
}

}  // namespace

DateFormatter::DateFormatter(std::string pattern, std::optional<TimeZone> zone, std::optional<Locale> locale)
    : zone_(zone ? std::move(*zone) : TimeZone::defaultZone()),
      locale_(locale ? std::move(*locale) : Locale::current()) {
    setDateFormat(std::move(pattern));
}

void DateFormatter::setDateFormat(std::string pattern) {
    pattern_ = std::move(pattern);
    tokens_ = tokenize(pattern_);
}

std::string DateFormatter::string(Date date) const {
    DateComponents c = Calendar(zone_).components(date);
    int offset = zone_.secondsFromGMT(date);
    std::string out;
    for (const Token& t : tokens_) out += t.letter ? field(t, c, offset, locale_) : t.literal;
    return out;
}

std::optional<Date> DateFormatter::date(const std::string& text) const {
    TextReader in(text);
    Parsed p;
    for (size_t i = 0; i < tokens_.size(); ++i) {
        const Token& t = tokens_[i];
        if (!t.letter) {
            if (!in.literal(t.literal)) return std::nullopt;
            continue;
        }
        // Digits of fields written side by side can only be split by width.
        bool abutting = isNumericField(t) && ((i + 1 < tokens_.size() && isNumericField(tokens_[i + 1])) ||
                                              (i > 0 && isNumericField(tokens_[i - 1])));
        if (!parseField(t, abutting, in, p, locale_)) return std::nullopt;
    }
    if (!in.done()) return std::nullopt;
    if (p.hour12)
        p.c.hour = *p.hour12 + (p.pm.value_or(false) ? 12 : 0);
    else if (p.pm && *p.pm && p.c.hour < 12)
        p.c.hour += 12;
    Calendar calendar(p.offset ? TimeZone::forSecondsFromGMT(*p.offset) : zone_);
    return calendar.date(p.c);
}

}  // namespace foundation
