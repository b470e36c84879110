#pragma once
#include <cstdint>
#include <string>
#include <utility>

#include <nlohmann/json_fwd.hpp>

// Reading the loosely typed members of the match preview answer the way the
// record views show them: counts come as numbers or numeric texts, a member
// may be absent or null, a list may hold one competitor or none.
namespace WNRecordValue {

// The member of an object, or null when the value is no object or the
// member is absent or null.
const nlohmann::json* member(const nlohmann::json& object, const char* key);
// A value as the answer sent it: a text as it stands, a number in decimal;
// empty for anything else or nothing.
std::string text(const nlohmann::json* value);
// A count (wins, goals) as the views write it: a number or a numeric text
// that is a 32-bit integer, in decimal; empty for anything else, so a count
// of 1e300 or an object shows as a missing one.
std::string countText(const nlohmann::json* value);
// countText(), with fallback in place of an empty result.
std::string countTextOr(const nlohmann::json* value, const std::string& fallback);
// A count as a number: what countText() shows, 0 when that is empty. Counts
// are 32-bit, so the views can add them up.
int64_t integer(const nlohmann::json* value);
// The leading integer of a text, as a statistic's "55%" is 55; 0 when there
// is none or it lies outside the 32-bit range, so the views can compare and
// add them.
int64_t leadingInteger(const std::string& text);
// Whether a value is the number 0 (the mark of the home side); the text "0"
// is not.
bool isNumberZero(const nlohmann::json* value);
// Whether a value and a team id are the same number.
bool isNumber(const nlohmann::json* value, int64_t number);

// The home and away competitors of a recent or upcoming match: the first and
// the last of "competitors", swapped unless the first one's "ground" is the
// number 0. Null when the list is missing or empty.
std::pair<const nlohmann::json*, const nlohmann::json*> homeAndAway(const nlohmann::json& match);
// A match's "startDate" (yyyyMMdd) as yyyy-MM-dd; empty when it does not read.
std::string matchDate(const nlohmann::json& match);
// A competitor's goals in the first half ("上半场"), "0" when not given.
std::string firstHalfResult(const nlohmann::json* competitor);

}  // namespace WNRecordValue
