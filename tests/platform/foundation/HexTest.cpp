#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Hex.h"

using foundation::Hex;

TEST(Hex, EncodesBytesInEitherCaseAndDecodesThemBack) {
    std::string every;
    for (int byte = 0; byte < 256; ++byte) every.push_back(static_cast<char>(byte));
    for (bool upperCase : {false, true}) {
        const std::string text = Hex::encode(every, upperCase);
        ASSERT_EQ(text.size(), 512u);
        EXPECT_EQ(text.substr(0, 6), "000102");
        EXPECT_EQ(text.substr(text.size() - 4), upperCase ? "FEFF" : "feff");
        const auto decoded = Hex::decode(text);
        ASSERT_TRUE(decoded);
        EXPECT_EQ(std::string(decoded->begin(), decoded->end()), every);
    }
    const unsigned char bytes[] = {0x00, 0xab, 0x1f};
    EXPECT_EQ(Hex::encode(bytes, 3), "00ab1f");
    EXPECT_EQ(Hex::encode(bytes, 3, true), "00AB1F");
    EXPECT_EQ(Hex::encode(bytes, 0), "");
}

TEST(Hex, DecodesOnlyWholePairsOfDigits) {
    const struct {
        const char* text;
        std::optional<std::vector<uint8_t>> bytes;
    } cases[] = {
        {"", std::vector<uint8_t>{}},
        {"00ff", std::vector<uint8_t>{0x00, 0xff}},
        {"AbCd", std::vector<uint8_t>{0xab, 0xcd}},
        {"abc", std::nullopt},   // odd length
        {"0g", std::nullopt},    // not a digit
        {" 1", std::nullopt},    // a space is no digit, though scanf skips it
        {"+1", std::nullopt},    // nor a sign
        {"0x12", std::nullopt},  // nor a prefix
    };
    for (const auto& c : cases) EXPECT_EQ(Hex::decode(c.text), c.bytes) << '"' << c.text << '"';
    EXPECT_EQ(Hex::decode(std::string_view("1\0", 2)), std::nullopt) << "a zero byte is no digit";
}

TEST(Hex, ReadsOneByteOrOneDigitAsTheStandardLibraryDoes) {
    const struct {
        const char* text;
        size_t at;
        int byte;
    } cases[] = {
        {"a%41", 2, 0x41}, {"%4", 1, -1}, {"%4z", 1, -1}, {"%", 1, -1}, {"ff", 5, -1}, {"FfX", 0, 0xff},
    };
    for (const auto& c : cases) EXPECT_EQ(Hex::byteAt(c.text, c.at), c.byte) << c.text << " at " << c.at;

    for (int ch = 0; ch < 256; ++ch) {
        const char text[2] = {static_cast<char>(ch), '\0'};
        const int expected = std::isxdigit(ch) ? static_cast<int>(std::strtol(text, nullptr, 16)) : -1;
        EXPECT_EQ(Hex::digitValue(ch), expected) << ch;
        EXPECT_EQ(Hex::digitValue(ch, true), ch >= 'A' && ch <= 'F' ? -1 : expected) << ch;
        if (expected >= 0) {
            EXPECT_EQ(Hex::digit(static_cast<unsigned>(expected), std::isupper(ch) != 0), ch);
        }
    }
}
