#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine/protocol/cdn/rtmp/ChunkEncoder.h"
#include "engine/protocol/cdn/rtmp/ChunkHeaderParser.h"
#include "engine/protocol/cdn/rtmp/ChunkStream.h"
#include "engine/protocol/cdn/rtmp/RTMPCodecFail.h"
#include "engine/protocol/cdn/rtmp/RtmpMessage.h"

namespace protocoltest {
namespace {

using protocol::cdn::rtmp::ChunkEncoder;
using protocol::cdn::rtmp::ChunkHeaderParser;
using protocol::cdn::rtmp::ChunkStream;
using protocol::cdn::rtmp::RTMPCodecFail;
using protocol::cdn::rtmp::RtmpMessage;
using Bytes = std::vector<uint8_t>;

// A type-0 message header: timestamp, length, type id, message stream id.
Bytes TypeZeroHeader(uint32_t timestamp, uint32_t length, uint8_t typeId, uint32_t streamId) {
    return {uint8_t(timestamp >> 16),
            uint8_t(timestamp >> 8),
            uint8_t(timestamp),
            uint8_t(length >> 16),
            uint8_t(length >> 8),
            uint8_t(length),
            typeId,
            uint8_t(streamId),
            uint8_t(streamId >> 8),
            uint8_t(streamId >> 16),
            uint8_t(streamId >> 24)};
}

Bytes Concat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Parses one chunk header of bytes into stream; returns the parser.
ChunkHeaderParser ParseInto(const Bytes& bytes, ChunkStream& stream, uint32_t chunkSize = 128) {
    ChunkHeaderParser parser(bytes.data(), bytes.size(), chunkSize);
    parser.Parse(stream);
    return parser;
}

TEST(RtmpChunkHeaderTest, BasicHeaderFormsGiveTheirIds) {
    struct Case {
        Bytes basic;
        uint8_t type;
        uint32_t id;
    } cases[] = {
        {{0x03}, 0, 3},         {{0x00, 0x05}, 0, 69},        {{0x01, 0x05, 0x01}, 0, 325},
        {{0x00, 0xFF}, 0, 319}, {{0x01, 0x00, 0x01}, 0, 320}, {{0x01, 0xFF, 0xFF}, 0, 65599},
        {{0xC6}, 3, 6},         {{0x80, 0x00}, 2, 64},
    };
    for (const Case& c : cases) {
        const size_t headerSize = c.type == 0 ? 11 : c.type == 2 ? 3 : 0;
        Bytes whole = Concat(c.basic, Bytes(headerSize, 0));
        ChunkHeaderParser parser(whole.data(), whole.size(), 128);
        EXPECT_TRUE(parser.Complete()) << c.id;
        EXPECT_EQ(parser.HeaderType(), c.type) << c.id;
        EXPECT_EQ(parser.ChunkStreamId(), c.id);
        EXPECT_EQ(parser.HeaderBytes(), c.basic.size()) << c.id;
        EXPECT_EQ(ChunkHeaderParser::BasicHeaderSize(c.id), c.basic.size()) << c.id;
        // One byte short of the message header is not a header yet.
        if (!whole.empty()) {
            ChunkHeaderParser cut(whole.data(), whole.size() - 1, 128);
            EXPECT_FALSE(cut.Complete()) << c.id;
        }
    }
}

TEST(RtmpChunkHeaderTest, TypeZeroFillsTheChunkStream) {
    ChunkStream stream;
    Bytes bytes = Concat({0x03}, TypeZeroHeader(1000, 300, 20, 0x01020304));
    bytes.resize(bytes.size() + 100);  // the first 100 payload bytes arrived
    ChunkHeaderParser parser = ParseInto(bytes, stream);
    ASSERT_TRUE(parser.Complete());
    EXPECT_TRUE(stream.started);
    EXPECT_EQ(stream.timestamp, 1000u);
    EXPECT_EQ(stream.timestampDelta, 1000u);
    EXPECT_EQ(stream.messageLength, 300u);
    EXPECT_EQ(stream.typeId, 20);
    EXPECT_EQ(stream.messageStreamId, 0x01020304u);
    EXPECT_EQ(stream.payloadPosition, 12u);
    EXPECT_EQ(stream.chunkPayload, 128u);
    EXPECT_EQ(stream.chunkExtent, 140u);
    EXPECT_EQ(stream.remaining, 172u);
    EXPECT_EQ(parser.HeaderBytes(), 112u);
}

TEST(RtmpChunkHeaderTest, ExtendedTimestampsReplaceTheThreeByteField) {
    // Type 0 with an extended timestamp: timestamp and delta both come from
    // the 4 extra bytes.
    ChunkStream stream;
    Bytes typeZero = Concat(Concat({0x04}, TypeZeroHeader(0xFFFFFF, 10, 9, 1)), {0x01, 0x00, 0x00, 0x05});
    ChunkHeaderParser first = ParseInto(Concat(typeZero, Bytes(10, 0)), stream);
    ASSERT_TRUE(first.Complete());
    EXPECT_EQ(stream.timestamp, 0x01000005u);
    EXPECT_EQ(stream.timestampDelta, 0x01000005u);
    EXPECT_EQ(stream.payloadPosition, 16u);
    EXPECT_EQ(stream.remaining, 0u);

    // Types 1 and 2 take their delta from the extended bytes; with only 2 of
    // them present the header is incomplete and the stream is untouched.
    struct Case {
        Bytes header;
        uint32_t delta;
    } cases[] = {
        {{0x44, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x0A, 0x09, 0x00, 0x10, 0x00, 0x00}, 0x00100000},
        {{0x84, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x20, 0x00}, 0x00002000},
    };
    for (const Case& c : cases) {
        ChunkStream before = stream;
        Bytes cut(c.header.begin(), c.header.end() - 2);
        ChunkHeaderParser partial = ParseInto(cut, before);
        EXPECT_FALSE(partial.Complete());
        EXPECT_EQ(before.timestamp, stream.timestamp);
        EXPECT_EQ(before.remaining, stream.remaining);
        EXPECT_EQ(before.chunkExtent, stream.chunkExtent);

        ChunkStream after = stream;
        ChunkHeaderParser whole = ParseInto(Concat(c.header, Bytes(10, 0)), after);
        ASSERT_TRUE(whole.Complete());
        EXPECT_EQ(after.timestampDelta, c.delta);
        EXPECT_EQ(after.timestamp, stream.timestamp + c.delta);
        EXPECT_EQ(after.payloadPosition, c.header.size());
    }
}

TEST(RtmpChunkHeaderTest, TypeThreeAddsTheDeltaOnlyWhenItBeginsAMessage) {
    ChunkStream stream;
    ParseInto(Concat(Concat({0x05}, TypeZeroHeader(40, 200, 8, 1)), Bytes(128, 0)), stream);
    ASSERT_EQ(stream.remaining, 72u);
    ParseInto(Concat({0xC5}, Bytes(72, 0)), stream);  // continues the message
    EXPECT_EQ(stream.timestamp, 40u);
    EXPECT_EQ(stream.remaining, 0u);
    EXPECT_EQ(stream.chunkPayload, 72u);

    ChunkHeaderParser next = ParseInto(Concat({0xC5}, Bytes(128, 0)), stream);  // a new message
    ASSERT_TRUE(next.Complete());
    EXPECT_EQ(stream.timestamp, 80u);
    EXPECT_EQ(stream.messageLength, 200u);
    EXPECT_EQ(stream.remaining, 72u);
    EXPECT_EQ(stream.payloadPosition, 1u);
}

TEST(RtmpChunkHeaderTest, LaterHeaderTypesOnAFreshStreamFail) {
    for (const Bytes& bytes : {Bytes{0x46, 0, 0, 0, 0, 0, 1, 8}, Bytes{0x86, 0, 0, 0}, Bytes{0xC6}}) {
        ChunkStream stream;
        EXPECT_THROW(ParseInto(bytes, stream), RTMPCodecFail) << int(bytes[0]);
    }
    ChunkStream stream;
    Bytes typeZero = Concat({0x03}, TypeZeroHeader(0, 10, 20, 0));
    EXPECT_THROW(ParseInto(typeZero, stream, 0), RTMPCodecFail);
}

TEST(RtmpChunkHeaderTest, ReadAheadCompletesTheMessageExactly) {
    struct Case {
        uint32_t chunkStreamId;
        Bytes basic;
        uint32_t expected;
    } cases[] = {
        {5, {0x05}, 78 + 200 + 2},
        {69, {0x00, 0x05}, 78 + 200 + 4},
        {325, {0x01, 0x05, 0x01}, 78 + 200 + 6},
    };
    for (const Case& c : cases) {
        // 328 bytes on the chunk stream, its first chunk cut after 50 payload bytes.
        Bytes bytes = Concat(Concat(c.basic, TypeZeroHeader(0, 328, 9, 1)), Bytes(50, 0));
        ChunkStream stream;
        ChunkHeaderParser parser = ParseInto(bytes, stream);
        ASSERT_TRUE(parser.Complete());
        EXPECT_EQ(parser.HeaderBytes(), bytes.size());
        EXPECT_EQ(stream.remaining, 200u);
        EXPECT_EQ(parser.ReadAhead(stream), c.expected) << c.chunkStreamId;
    }
}

RtmpMessage MessageOf(const Bytes& payload, uint32_t timestamp = 0) {
    RtmpMessage message;
    message.timestamp = timestamp;
    message.messageStreamId = 1;
    message.typeId = 20;
    message.length = static_cast<uint32_t>(payload.size());
    message.payload = payload.data();
    return message;
}

// Decodes every chunk of encoded back into one message, as the source does.
Bytes Reassemble(const Bytes& encoded, uint32_t chunkSize, ChunkStream& stream) {
    Bytes message;
    size_t position = 0;
    do {
        ChunkHeaderParser parser(encoded.data() + position, encoded.size() - position, chunkSize);
        parser.Parse(stream);
        EXPECT_TRUE(parser.Complete());
        if (!parser.Complete()) break;
        const uint8_t* payload = encoded.data() + position + stream.payloadPosition;
        message.insert(message.end(), payload, payload + stream.chunkPayload);
        position += stream.chunkExtent;
    } while (stream.remaining > 0);
    EXPECT_EQ(position, encoded.size());
    return message;
}

TEST(RtmpChunkEncoderTest, SplitsAMessageIntoChunksThatDecodeBack) {
    Bytes payload(300);
    for (size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<uint8_t>(i * 7);
    Bytes output{0xAA, 0xBB};
    ChunkEncoder encoder(128, 3, 0);
    encoder.Encode(MessageOf(payload), output, 2);
    ASSERT_EQ(output.size(), 2u + 314u);
    EXPECT_EQ(encoder.BytesWritten(), 314u);
    EXPECT_EQ(output[0], 0xAA);
    EXPECT_EQ(Bytes(output.begin() + 2, output.begin() + 14), Concat({0x03}, TypeZeroHeader(0, 300, 20, 1)));
    EXPECT_EQ(output[2 + 12 + 128], 0xC3);
    EXPECT_EQ(output[2 + 12 + 128 + 1 + 128], 0xC3);

    ChunkStream stream;
    EXPECT_EQ(Reassemble(Bytes(output.begin() + 2, output.end()), 128, stream), payload);
    EXPECT_EQ(stream.messageLength, 300u);
}

TEST(RtmpChunkEncoderTest, ChunkStreamIdsAndTimestampsTakeTheirWideForms) {
    struct Case {
        uint32_t chunkStreamId;
        uint32_t timestamp;
        Bytes firstHeader;  // basic header, then the extended timestamp if any
        Bytes separator;
    } cases[] = {
        {2, 5, {0x02}, {0xC2}},
        {63, 0, {0x3F}, {0xFF}},
        {64, 0, {0x00, 0x00}, {0xC0, 0x00}},
        {319, 0, {0x00, 0xFF}, {0xC0, 0xFF}},
        {320, 0, {0x01, 0x00, 0x01}, {0xC1, 0x00, 0x01}},
        {65599, 0, {0x01, 0xFF, 0xFF}, {0xC1, 0xFF, 0xFF}},
        {8, 16777216, {0x08, 0x01, 0x00, 0x00, 0x00}, {0xC8}},
    };
    const Bytes payload(200, 0x5A);
    for (const Case& c : cases) {
        Bytes output;
        ChunkEncoder(128, c.chunkStreamId, 0).Encode(MessageOf(payload, c.timestamp), output, 0);
        const size_t basic = c.separator.size();
        const bool extended = c.timestamp >= 0xFFFFFF;
        EXPECT_EQ(Bytes(output.begin(), output.begin() + basic),
                  Bytes(c.firstHeader.begin(), c.firstHeader.begin() + basic));
        if (extended) {
            EXPECT_EQ(Bytes(output.begin(), output.begin() + 4), (Bytes{0x08, 0xFF, 0xFF, 0xFF}));
            EXPECT_EQ(Bytes(output.begin() + 12, output.begin() + 16),
                      Bytes(c.firstHeader.begin() + 1, c.firstHeader.end()));
        }
        const size_t firstChunk = basic + 11 + (extended ? 4 : 0) + 128;
        ASSERT_EQ(output.size(), firstChunk + basic + 72) << c.chunkStreamId;
        // The second chunk has the type-3 basic header alone: no extended
        // timestamp is repeated.
        EXPECT_EQ(Bytes(output.begin() + firstChunk, output.begin() + firstChunk + basic), c.separator);

        ChunkStream stream;
        EXPECT_EQ(Reassemble(output, 128, stream), payload) << c.chunkStreamId;
        EXPECT_EQ(stream.timestamp, c.timestamp);
    }
}

TEST(RtmpChunkEncoderTest, RefusesIdsItCannotWriteAndAZeroChunkSize) {
    EXPECT_THROW(ChunkEncoder(128, 0, 0), RTMPCodecFail);
    EXPECT_THROW(ChunkEncoder(128, 1, 0), RTMPCodecFail);
    EXPECT_THROW(ChunkEncoder(128, 65600, 0), RTMPCodecFail);
    EXPECT_THROW(ChunkEncoder(0, 3, 0), RTMPCodecFail);
    EXPECT_NO_THROW(ChunkEncoder(1, 3, 0));
}

}  // namespace
}  // namespace protocoltest
