#include "engine/core/common/ByteOrder.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

namespace core::common {
namespace {

TEST(ByteOrderTest, BigEndianBuffersAtAnyAlignment) {
    const uint8_t bytes[] = {0x00, 0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0};
    EXPECT_EQ(ReadBigEndian16(bytes + 1), 0x1234);
    EXPECT_EQ(ReadBigEndian32(bytes + 1), 0x12345678u);
    EXPECT_EQ(ReadBigEndian64(bytes + 1), 0x123456789ABCDEF0ull);

    uint8_t out[9] = {};
    WriteBigEndian64(out + 1, 0x123456789ABCDEF0ull);
    EXPECT_EQ(0, memcmp(out + 1, bytes + 1, 8));
    WriteBigEndian32(out + 1, 0xA1B2C3D4u);
    EXPECT_EQ(ReadBigEndian32(out + 1), 0xA1B2C3D4u);
    WriteBigEndian16(out + 1, 0xBEEF);
    EXPECT_EQ(ReadBigEndian16(out + 1), 0xBEEF);
}

TEST(ByteOrderTest, AgreesWithTheCLibrary) {
    for (uint32_t value : {0u, 1u, 0x12345678u, 0xFFFFFFFFu, 0x80000001u}) {
        EXPECT_EQ(HostToNetwork32(value), htonl(value));
        EXPECT_EQ(NetworkToHost32(htonl(value)), value);
        const uint16_t half = static_cast<uint16_t>(value);
        EXPECT_EQ(HostToNetwork16(half), htons(half));
        EXPECT_EQ(NetworkToHost16(htons(half)), half);
    }
}

}  // namespace
}  // namespace core::common
