#include "engine/tools/mp4tool/ByteArray.h"

#include <gtest/gtest.h>

namespace tools::mp4tool {
namespace {

ByteArray over(const std::string& bytes) {
    ByteArray data;
    data.storage = bytes;
    data.length = data.limit = bytes.size();
    return data;
}

TEST(ByteArray, ReadsAreBigEndianAndStopAtTheEndOfStorage) {
    ByteArray data = over(std::string("\x01\x02\x03\x04\x05\x06\x07", 7));
    data.limit = 2;  // the limit of a unit does not bound reads
    EXPECT_EQ(data.readU16(), 0x0102);
    EXPECT_EQ(data.readU32(), 0x03040506u);
    EXPECT_EQ(data.readU16(), 0);  // one byte left: nothing read
    EXPECT_EQ(data.position, 6u);
    EXPECT_EQ(data.readU8(), 7);
    EXPECT_EQ(data.readU8(), 0);
    data.position = 1000;  // a skip past the end
    EXPECT_EQ(data.readU32(), 0u);
    EXPECT_EQ(data.position, 1000u);
}

TEST(ByteArray, WritesGrowToTheHighWaterMark) {
    ByteArray data;
    data.reset(16);
    data.putU32(0xA1B2C3D4);
    data.putU8(0x55);
    EXPECT_EQ(data.length, 5u);
    EXPECT_EQ(data.storage.size(), 16u);
    EXPECT_EQ(data.bytes(), std::string("\xA1\xB2\xC3\xD4\x55", 5));
    data.putAt(20, 0x66);
    EXPECT_EQ(data.length, 21u);
    EXPECT_EQ(data.storage.size(), 21u);
    EXPECT_EQ(data.position, 5u);
    EXPECT_EQ(data.at(30), 0);
    EXPECT_EQ(data.length, 31u);
}

TEST(ByteArray, PutBytesTakesOnlyWhatTheSourceHolds) {
    ByteArray source = over("abcdef");
    ByteArray target;
    target.putBytes(source, 4, 10);
    EXPECT_EQ(target.bytes(), "ef");
    target.putBytes(source, 9, 3);
    EXPECT_EQ(target.bytes(), "ef");
}

TEST(ByteArray, TruncateLowersTheCursors) {
    ByteArray data = over("0123456789");
    data.position = 8;
    data.mark = 9;
    data.truncate(5);
    EXPECT_EQ(data.bytes(), "01234");
    EXPECT_EQ(data.position, 5u);
    EXPECT_EQ(data.limit, 5u);
    EXPECT_EQ(data.mark, 4u);
    data.truncate(0);
    EXPECT_EQ(data.mark, 0u);
    EXPECT_TRUE(data.bytes().empty());
}

}  // namespace
}  // namespace tools::mp4tool
