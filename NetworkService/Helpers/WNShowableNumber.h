#pragma once
#include <cstdint>
#include <optional>

#include <nlohmann/json_fwd.hpp>

// One rule for the times and counts the service sends: a value is shown only
// when it can be one, that is a finite number, not below zero and short of
// 1e12 (past any match length in seconds, any date in seconds since 1970 and
// any tally). Anything else is missing, and shows as an unknown or absent
// value, never as "00:-7", "共-7条" or "1.8446744073709552e+19".
bool isShowableNumber(double value);

// The count a server value gives: a JSON number cut toward zero, or the
// integer a text starts with ("12", "55%", "2(4)", "1e3" is 1, "0x10" is 0).
// Nothing when there is none or it cannot be a count by the rule above.
std::optional<int64_t> showableCountOf(const nlohmann::json& value);
