#pragma once
// Numbers that come from outside (a server's JSON, a stored row, a text)
// reach an integer type only through here: a cast of a real that does not
// fit the type is undefined, so every conversion states what happens then.
#include <cmath>
#include <concepts>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>
#include <utility>

namespace foundation {

template <typename T>
concept WholeNumber = std::integral<T> && !std::same_as<T, bool>;

// The whole part of a real (cut toward zero) as T; nothing when the real is
// not finite or its whole part lies outside T's range.
template <WholeNumber T>
std::optional<T> integerFromReal(double value) {
    if (!std::isfinite(value)) return std::nullopt;
    const double whole = std::trunc(value);
    // Both bounds are powers of two, so the reals compared with are exact.
    constexpr double kPastMax = 2.0 * static_cast<double>(std::numeric_limits<T>::max() / 2 + 1);
    constexpr double kMin = static_cast<double>(std::numeric_limits<T>::min());
    if (whole >= kPastMax || whole < kMin) return std::nullopt;
    return static_cast<T>(whole);
}

// The same, held inside T's range: a real past either end gives that end,
// not-a-number gives 0.
template <WholeNumber T>
T clampedInteger(double value) {
    if (std::isnan(value)) return 0;
    if (auto whole = integerFromReal<T>(value)) return *whole;
    return value < 0 ? std::numeric_limits<T>::min() : std::numeric_limits<T>::max();
}

// An integer of one type as another, held at T's ends.
template <WholeNumber T, WholeNumber U>
T clampedInteger(U value) {
    if (std::cmp_less(value, std::numeric_limits<T>::min())) return std::numeric_limits<T>::min();
    if (std::cmp_greater(value, std::numeric_limits<T>::max())) return std::numeric_limits<T>::max();
    return static_cast<T>(value);
}

// An integer of one type as another; nothing when it does not fit.
template <WholeNumber T, WholeNumber U>
std::optional<T> narrowInteger(U value) {
    if (!std::in_range<T>(value)) return std::nullopt;
    return static_cast<T>(value);
}

// A text that is wholly one finite number, blanks around it allowed
// (" 42 ", "0.25", "-3e2"); nothing for "", "12abc", "inf" or "nan".
std::optional<double> realFromText(std::string_view text);

// A text that is wholly an integer of int64's range in decimal digits,
// read exactly (an id past 2^53 keeps every digit).
std::optional<int64_t> digitsFromText(std::string_view text);

// An integer from a text that is wholly one number: digits exactly, other
// numbers cut toward zero; nothing when the text is no number or the number
// does not fit T.
template <WholeNumber T>
std::optional<T> integerFromText(std::string_view text) {
    if (auto whole = digitsFromText(text)) return narrowInteger<T>(*whole);
    if (auto real = realFromText(text)) return integerFromReal<T>(*real);
    return std::nullopt;
}

// The integer a text starts with, read as the platform's integerValue reads
// it: blanks, an optional sign, then digits up to the first non-digit, so a
// score of "2(4)" (with its shoot-out) is 2. Nothing when no digit comes
// first ("abc", "", "-") or the digits do not fit int64.
std::optional<int64_t> leadingDigitsFromText(std::string_view text);

// The same, narrowed to T; nothing when it does not fit.
template <WholeNumber T>
std::optional<T> leadingIntegerFromText(std::string_view text) {
    if (auto whole = leadingDigitsFromText(text)) return narrowInteger<T>(*whole);
    return std::nullopt;
}

// A TCP or UDP port as a person writes one: decimal digits only (blanks
// around them allowed) of a value from 0 to 65535. Nothing for "80abc",
// "-1", "+80", "8e1" or "99999": a port read leniently or cut to 16 bits is
// some other program's port.
std::optional<uint16_t> portFromText(std::string_view text);

}  // namespace foundation
