#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "engine/core/common/ByteOrder.h"
#include "engine/protocol/websocket/Packet.h"

namespace protocoltest {
namespace {

using protocol::base::Message;
using protocol::websocket::Packet;

std::string Hex(const std::string& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string text;
    for (unsigned char c : bytes) {
        text += digits[c >> 4];
        text += digits[c & 15];
    }
    return text;
}

size_t DecodeInto(const std::string& bytes, Packet& packet) {
    return packet.Decode(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

std::string U32(uint32_t value) {
    std::string bytes(4, '\0');
    core::common::WriteBigEndian32(bytes.data(), value);
    return bytes;
}

Message FullMessage() {
    Message message;
    message.ranges = {{1, 5, 100}, {0, 7, 0x123456789a}};
    Message::Request request;
    request.pieceType = 1;
    request.pieceId = 42;
    request.checksum = 0xdeadbeef;
    request.urgent = true;
    request.segmentId = 9;
    message.requests = {request};
    Message::Response response;
    response.pieceType = 0x10001;  // only the low 16 bits travel
    response.pieceId = -2;
    response.segmentId = 3;
    response.pieceKey = 77;
    response.data = std::string("a\0b", 3);
    message.responses = {response, Message::Response{}};
    return message;
}

TEST(WebsocketPacketTest, EncodesTheKnownByteVectors) {
    struct Case {
        const char* name;
        Message message;
        std::vector<std::string> texts;
        std::string hex;  // empty: only the size is known
        size_t size;
    };
    Message oneRange;
    oneRange.ranges = {{1, 5, 100}};
    Message oneResponse;
    oneResponse.responses.resize(1);
    oneResponse.responses[0].data = "xyz";
    const Case cases[] = {
        {"empty", Message{}, {}, "0000000000000000000000000000000000000000", 20},
        {"one range",
         oneRange,
         {},
         "00000000"
         "00000001"
         "0001"
         "0000000000000064"
         "00000005"
         "00000000"
         "00000000"
         "00000000",
         34},
        {"response and text", oneResponse, {"hello"}, "", 46},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        std::string out = "stale bytes that must go";
        EXPECT_EQ(Packet::Encode(0, entry.message, entry.texts, out), entry.size);
        EXPECT_EQ(out.size(), entry.size);
        if (!entry.hex.empty()) {
            EXPECT_EQ(Hex(out), entry.hex);
        }
    }
}

TEST(WebsocketPacketTest, RoundTripKeepsWireFieldsAndDropsLocalOnes) {
    std::string bytes;
    const std::vector<std::string> texts = {"ws://127.0.0.2:1443/x", "", std::string("\0\xff", 2)};
    Packet::Encode(7, FullMessage(), texts, bytes);

    Packet packet;
    ASSERT_EQ(DecodeInto(bytes, packet), bytes.size());
    EXPECT_TRUE(packet.IsComplete());
    EXPECT_EQ(packet.type, 7u);  // any type is accepted
    ASSERT_EQ(packet.message.ranges.size(), 2u);
    EXPECT_EQ(packet.message.ranges[1].pieceType, 0);
    EXPECT_EQ(packet.message.ranges[1].count, 7);
    EXPECT_EQ(packet.message.ranges[1].start, 0x123456789a);
    ASSERT_EQ(packet.message.requests.size(), 1u);
    const auto& request = packet.message.requests[0];
    EXPECT_EQ(request.pieceId, 42);
    EXPECT_EQ(request.checksum, 0xdeadbeefu);
    EXPECT_FALSE(request.urgent);
    EXPECT_EQ(request.segmentId, -1);
    ASSERT_EQ(packet.message.responses.size(), 2u);
    const auto& response = packet.message.responses[0];
    EXPECT_EQ(response.pieceType, 1);  // widened from 16 bits
    EXPECT_EQ(response.pieceId, -2);
    EXPECT_EQ(response.segmentId, -1);
    EXPECT_EQ(response.pieceKey, 0);
    EXPECT_EQ(response.data, std::string("a\0b", 3));
    EXPECT_TRUE(packet.message.responses[1].data.empty());
    EXPECT_EQ(packet.texts, texts);
}

TEST(WebsocketPacketTest, StopsAtTheFirstIncompleteOrOversizedPart) {
    const std::string zero = U32(0);
    const std::string oneRangeRecord = std::string(2, '\0') + std::string(8, '\0') + U32(3);
    std::string tenThousandRanges;
    for (int i = 0; i < 10000; ++i) tenThousandRanges += oneRangeRecord;
    struct Case {
        const char* name;
        std::string bytes;
        size_t consumed;
        size_t ranges;
        size_t responses;
    };
    const Case cases[] = {
        {"three bytes", "abc", 0, 0, 0},
        {"type only", U32(5), 4, 0, 0},
        {"range count too large", U32(0) + U32(10001) + std::string(64, '\0'), 8, 0, 0},
        {"ranges cut short", U32(0) + U32(2) + oneRangeRecord, 8, 0, 0},
        {"10000 ranges, no request count", U32(0) + U32(10000) + tenThousandRanges, 8 + 140000, 10000, 0},
        {"request count past the end", zero + zero + U32(1) + "short", 12, 0, 0},
        {"response data past the end",
         zero + zero + zero + U32(3) + std::string(10, '\0') + U32(50) + std::string(40, 'x'), 30, 0, 3},
        {"response data too long",
         zero + zero + zero + U32(1) + std::string(10, '\0') + U32(10240000) + std::string(64, '\0'), 30, 0, 1},
        {"text count past the end", zero + zero + zero + zero + U32(2) + "1234", 20, 0, 0},
        {"text length field past the end", zero + zero + zero + zero + U32(2) + U32(4) + "abcd", 28, 0, 0},
        {"trailing bytes", std::string(20, '\0') + "tail", 20, 0, 0},
        {"text count refused at the very end", zero + zero + zero + zero + U32(1), 20, 0, 0},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        Packet packet;
        EXPECT_EQ(DecodeInto(entry.bytes, packet), entry.consumed);
        EXPECT_EQ(packet.message.ranges.size(), entry.ranges);
        EXPECT_EQ(packet.message.responses.size(), entry.responses);
        EXPECT_FALSE(packet.IsComplete());
    }
}

TEST(WebsocketPacketTest, LimitsAcceptTheLargestAllowedSizes) {
    Message message;
    message.responses.resize(1);
    message.responses[0].data.assign(Packet::kMaxDataLength, 'd');
    std::string bytes;
    Packet::Encode(0, message, {std::string(Packet::kMaxDataLength, 't')}, bytes);
    Packet packet;
    EXPECT_EQ(DecodeInto(bytes, packet), bytes.size());
    EXPECT_EQ(packet.message.responses[0].data.size(), Packet::kMaxDataLength);
    EXPECT_EQ(packet.texts.at(0).size(), Packet::kMaxDataLength);
}

TEST(WebsocketPacketTest, CutAndCorruptedPacketsNeverDecodeInFull) {
    std::string bytes;
    Packet::Encode(0, FullMessage(), {"one", "two"}, bytes);
    for (size_t cut = 0; cut < bytes.size(); ++cut) {
        // A copy of exactly the cut length lets a sanitizer see any overread.
        const std::string part = bytes.substr(0, cut);
        Packet packet;
        EXPECT_LT(DecodeInto(part, packet), bytes.size()) << "cut at " << cut;
    }
    std::mt19937 random(1234);
    for (int round = 0; round < 2000; ++round) {
        std::string noise = bytes.substr(0, random() % (bytes.size() + 1));
        for (int flips = 0; flips < 3 && !noise.empty(); ++flips)
            noise[random() % noise.size()] = static_cast<char>(random());
        Packet packet;
        EXPECT_LE(DecodeInto(noise, packet), noise.size());
    }
}

}  // namespace
}  // namespace protocoltest
