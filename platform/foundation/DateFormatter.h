#pragma once
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Date.h"
#include "platform/foundation/Locale.h"
#include "platform/foundation/TimeZone.h"

namespace foundation {

// Writes and reads dates with date patterns: y, M, d, H, h, K, k, m, s, S,
// a, E and Z, text in single quotes, '' for a quote. A count of letters sets
// the width ("sss" is the seconds padded to three digits) or, for M and E,
// the name form (MMM, EEEE). Parsing needs the whole text to match and the
// fields to be valid; fields the pattern lacks default to 2000-01-01 00:00.
class DateFormatter {
public:
    explicit DateFormatter(std::string pattern = {}, std::optional<TimeZone> zone = std::nullopt,
                           std::optional<Locale> locale = std::nullopt);

    const std::string& dateFormat() const { return pattern_; }
    void setDateFormat(std::string pattern);
    const TimeZone& timeZone() const { return zone_; }
    void setTimeZone(TimeZone zone) { zone_ = std::move(zone); }
    const Locale& locale() const { return locale_; }
    void setLocale(Locale locale) { locale_ = std::move(locale); }

    std::string string(Date date) const;
    std::optional<Date> date(const std::string& text) const;

    struct Token {
        char letter = 0;  // 0 for literal text
        int count = 0;
        std::string literal;
    };

private:
    std::string pattern_;
    std::vector<Token> tokens_;
    TimeZone zone_;
    Locale locale_;
};

}  // namespace foundation
