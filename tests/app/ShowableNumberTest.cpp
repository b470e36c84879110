// Counts and scores the service sends as texts are read by the integer they
// start with; whatever cannot be a count (below zero, 1e12 or more, not
// finite) is missing.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

#include <nlohmann/json.hpp>

#include "NetworkService/Helpers/WNShowableNumber.h"

namespace {

using nlohmann::json;

TEST(ShowableNumberTest, ATextCountsByTheIntegerItStartsWith) {
    struct Case {
        json value;
        std::optional<int64_t> count;
    };
    const Case cases[] = {
        {"12", 12},
        {" 7 ", 7},
        {"+3", 3},
        {"2(4)", 2},  // a score with its shoot-out
        {"55%", 55},
        {"1e3", 1},  // no exponent
        {"1e30", 1},
        {"0x10", 0},  // no hexadecimal
        {"2.9", 2},
        {"007", 7},
        {"999999999999", 999999999999},
        {"-7", std::nullopt},
        {"-0", 0},
        {"1000000000000", std::nullopt},
        {"99999999999999999999", std::nullopt},
        {"", std::nullopt},
        {"abc", std::nullopt},
        {"x12", std::nullopt},
        {".5", std::nullopt},
        {"inf", std::nullopt},
        {"nan", std::nullopt},
        // Numbers are read as the numbers they are.
        {1000, 1000},
        {1e3, 1000},
        {2.9, 2},
        {-7, std::nullopt},
        {1e12, std::nullopt},
        {std::numeric_limits<double>::infinity(), std::nullopt},
        {std::nan(""), std::nullopt},
        {nullptr, std::nullopt},
        {true, std::nullopt},
        {json::array({1}), std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(showableCountOf(c.value), c.count) << c.value.dump();
}

}  // namespace
