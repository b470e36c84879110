#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "byte_errors.h"
#include "byte_reader.h"
#include "byte_writer.h"
#include "flow_signature.h"
#include "tests/support/TestSupport.h"

namespace {

using rtmfplib::byte_reader;
using rtmfplib::byte_writer;
using bytes = std::vector<std::uint8_t>;

bytes encode_vlu(std::uint64_t value) {
    std::uint8_t buffer[10];
    byte_writer writer(buffer, sizeof buffer);
    writer.write_vlu64(value);
    return bytes(buffer, buffer + writer.written());
}

TEST(ByteCodec, VariableLengthIntegersHaveTheirShortestForm) {
    const struct {
        std::uint64_t value;
        bytes encoded;
    } cases[] = {
        {0, {0x00}},
        {127, {0x7F}},
        {128, {0x81, 0x00}},
        {0x3FFF, {0xFF, 0x7F}},
        {0x4000, {0x81, 0x80, 0x00}},
        {~std::uint64_t{0}, {0x81, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(encode_vlu(c.value), c.encoded) << c.value;
        EXPECT_EQ(rtmfplib::vlu_size(c.value), c.encoded.size()) << c.value;
        byte_reader reader(c.encoded.data(), static_cast<std::uint32_t>(c.encoded.size()));
        EXPECT_EQ(reader.read_vlu64(), c.value);
        EXPECT_EQ(reader.remaining(), 0u);
    }
}

TEST(ByteCodec, TooLongVariableLengthIntegersOverflowAndFifthByteWrapsThirtyTwoBits) {
    const bytes fifth_continues = {0x81, 0x80, 0x80, 0x80, 0x80, 0x00};
    byte_reader reader32(fifth_continues.data(), 6);
    EXPECT_THROW(reader32.read_vlu32(), rtmfplib::bit7var_overflow);

    // 5 bytes ending properly: the value modulo 2^32.
    const bytes five = {0x9F, 0xFF, 0xFF, 0xFF, 0x7F};
    byte_reader wrap(five.data(), 5);
    EXPECT_EQ(wrap.read_vlu32(), 0xFFFFFFFFu);

    bytes tenth_continues(10, 0x81);
    tenth_continues.push_back(0x00);
    byte_reader reader64(tenth_continues.data(), 11);
    EXPECT_THROW(reader64.read_vlu64(), rtmfplib::bit7var_overflow);
}

// An encoder written independently of ours decides what the bytes must be.
TEST(ByteCodec, VariableLengthIntegersAgreeWithAnIndependentEncoder) {
    const std::string script =
        "import random\n"
        "random.seed(7016)\n"
        "def vlu(v):\n"
        "    out = [v & 0x7F]\n"
        "    v >>= 7\n"
        "    while v:\n"
        "        out.append((v & 0x7F) | 0x80)\n"
        "        v >>= 7\n"
        "    return bytes(reversed(out)).hex()\n"
        "for i in range(100000):\n"
        "    v = random.getrandbits(random.randint(1, 64))\n"
        "    print(v, vlu(v))\n";
    testsupport::TempDir dir;
    testsupport::writeFile(dir / "vlu.py", script);
    std::string output;
    ASSERT_EQ(testsupport::runCommand("/usr/bin/python3 " + (dir / "vlu.py").string(), &output), 0);

    std::istringstream lines(output);
    std::uint64_t value = 0;
    std::string expected;
    int compared = 0;
    while (lines >> value >> expected) {
        const bytes ours = encode_vlu(value);
        std::string hex;
        for (std::uint8_t b : ours) {
            static const char digits[] = "0123456789abcdef";
            hex += digits[b >> 4];
            hex += digits[b & 15];
        }
        ASSERT_EQ(hex, expected) << value;
        byte_reader reader(ours.data(), static_cast<std::uint32_t>(ours.size()));
        ASSERT_EQ(reader.read_vlu64(), value);
        ++compared;
    }
    EXPECT_EQ(compared, 100000);
}

TEST(ByteCodec, ReadsStayInsideTheirSubRange) {
    const bytes data = {1, 2, 3, 4, 5, 6, 7, 8};
    byte_reader whole(data.data(), 8);
    byte_reader part = whole;
    part.limit(2);
    EXPECT_EQ(part.read_u8(), 1);
    // The bytes beyond the sub-range belong to something else: a read that
    // would take them fails, and the cursor stays where it was.
    EXPECT_THROW(part.read_u16(), rtmfplib::reader_overbound);
    EXPECT_THROW(part.read_bytes(nullptr, 4), rtmfplib::reader_overbound);
    EXPECT_EQ(part.remaining(), 1u);
    EXPECT_EQ(part.read_u8(), 2);
    EXPECT_EQ(part.remaining(), 0u);
    EXPECT_THROW(part.read_u8(), rtmfplib::reader_overbound);
    EXPECT_NO_THROW(part.skip(0));
    EXPECT_NO_THROW(part.limit(0));
    EXPECT_THROW(part.limit(1), rtmfplib::reader_overbound);
    // The parent is untouched.
    EXPECT_EQ(whole.read_u64(), 0x0102030405060708u);
    EXPECT_THROW(whole.read_u8(), rtmfplib::reader_overbound);
}

TEST(ByteCodec, WritesStayInsideTheLimitAndAFailedWriteChangesNothing) {
    std::uint8_t buffer[8] = {};
    byte_writer writer(buffer, sizeof buffer);
    writer.limit(4);
    writer.write_u16(0xABCD);
    EXPECT_THROW(writer.write_u32(1), rtmfplib::writer_overbound);
    EXPECT_THROW(writer.write_vlu64(1u << 21), rtmfplib::writer_overbound);
    EXPECT_EQ(writer.written(), 2u);
    EXPECT_NO_THROW(writer.write_bytes(nullptr, 0));
    EXPECT_THROW(writer.seek(5), rtmfplib::writer_overbound);
    byte_writer sub = writer.sub_writer(1);
    EXPECT_EQ(sub.current(), writer.current());
    EXPECT_EQ(sub.end(), writer.end());
    EXPECT_EQ(buffer[0], 0xAB);
    EXPECT_EQ(buffer[4], 0x00);
}

TEST(ByteCodec, AddressesRoundTripInBothFamilies) {
    rtmfplib::endpoint v4;
    v4.set_ipv4(0x7F000001);
    v4.port = 1935;
    v4.origin = 2;
    rtmfplib::endpoint v6;
    v6.is_ipv6 = 1;
    v6.address[15] = 1;
    v6.port = 443;
    for (const auto& ep : {v4, v6}) {
        std::uint8_t buffer[32];
        byte_writer writer(buffer, sizeof buffer);
        writer.write_address(ep);
        EXPECT_EQ(writer.written(), ep.is_ipv6 ? 19u : 7u);
        byte_reader reader(buffer, writer.written());
        EXPECT_EQ(reader.read_address(), ep);
    }
    EXPECT_EQ(rtmfplib::endpoint_to_string(v4), "127.0.0.1:1935");
    EXPECT_EQ(rtmfplib::endpoint_to_string(v6), "[::1]:443");
}

TEST(ByteCodec, FlowSignaturesAreClassifiedInRuleOrder) {
    const struct {
        bytes signature;
        std::int32_t kind;
    } cases[] = {
        {{0x54, 0x43, 0x04, 0xFA, 0x89, 0x00}, 130},
        {{0x54, 0x43, 0x04, 0xFA, 0x89, 0x01}, 129},
        {{0x54, 0x43, 0x04, 0x00}, 66},
        {{0x54, 0x43, 0x04, 0x00, 0x01}, 65},
        {{0x47, 0x43, 0xFA, 0x89}, 131},
        {{0x47, 0x43}, 67},
        {{0x47, 0x43, 0x00}, 9999},
        {{}, 9999},
    };
    for (const auto& c : cases) {
        std::int32_t kind = 0;
        const int result =
            rtmfplib::classify_flow_signature(c.signature.data(), static_cast<std::uint32_t>(c.signature.size()), kind);
        EXPECT_EQ(kind, c.kind);
        EXPECT_EQ(result == 0, c.kind != 9999);
    }
}

}  // namespace
