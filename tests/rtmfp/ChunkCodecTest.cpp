/*
 * Checks the chunk and packet-header code against exact bytes and through round trips. Values go
 * through the generators, framed by make_chunk as a type byte, a two-byte length and a body, and
 * come back through next_chunk, which gives a parser a reader over that one body. Other cases feed
 * hand-built bytes to the parsers to pin down what is refused, such as counts beyond the highest
 * sent number or lengths beyond the chunk. Readers and writers are built on pointers into byte
 * vectors, so a vector has to stay alive and unresized while one is in use.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "byte_errors.h"
#include "rtmfp_generate.h"
#include "rtmfp_parse.h"
#include "tests/rtmfp/RtmfpTestSupport.h"

namespace {

namespace parser = rtmfplib::parser;
namespace generate = rtmfplib::generate;
namespace chunk = rtmfplib::chunk;
using bytes = std::vector<std::uint8_t>;
using rtmfplib::byte_reader;
using rtmfplib::byte_writer;

// The largest 64-bit value, passed as the highest sent number so that the bound cannot refuse
// anything in tests that are about decoding alone.
constexpr std::uint64_t any_sent = ~std::uint64_t{0};

// Only a pointer and a size are passed on. A braced list given here lives until the end of the
// full expression, so over({...}) works as a direct argument of a parser call, but a reader stored
// from it would dangle.
byte_reader over(const bytes& b) { return byte_reader(b.data(), static_cast<std::uint32_t>(b.size())); }

// One chunk written the way every generator is driven.
bytes make_chunk(std::uint8_t type, const std::function<void(byte_writer&)>& put) {
    // The 64 bytes hold header and body together, which leaves 61 for the body after the three
    // header bytes. A test with a larger chunk has to raise this.
    bytes buffer(64);
    byte_writer writer(buffer.data(), static_cast<std::uint32_t>(buffer.size()));
    // The length in the header is known only once put has run, so the body is written first
    // through its own writer and close_chunk completes the chunk. Only after that does
    // writer.written() count all of it.
    byte_writer body = generate::chunk_body_writer(writer);
    put(body);
    generate::close_chunk(writer, type, body);
    buffer.resize(writer.written());
    return buffer;
}

TEST(ChunkCodec, AcknowledgementBitmapAndRangesListTheReceivedNumbers) {
    chunk::ack bitmap;
    // Bit 0 of the bitmap stands for cumulativeAck + 2, because cumulativeAck + 1 is missing by
    // definition. With 10 acknowledged, 0x81 sets bits 0 and 7, which gives 12 and 19.
    parser::parse_ack_bitmap(over({0x05, 0x7F, 0x0A, 0x81}), bitmap, any_sent);
    EXPECT_EQ(bitmap.flow_id, 5u);
    EXPECT_EQ(bitmap.buffer_blocks, 127u);
    EXPECT_EQ(bitmap.received, (std::vector<std::uint64_t>{12, 19}));

    chunk::ack ranges;
    // Each pair holds a count of holes less one and a count of received numbers less one. After
    // 10, the pair 0, 2 means one hole (11) and three received: 12, 13 and 14.
    parser::parse_ack_ranges(over({0x05, 0x00, 0x0A, 0x00, 0x02}), ranges, any_sent);
    EXPECT_EQ(ranges.received, (std::vector<std::uint64_t>{12, 13, 14}));

    chunk::ack out;
    out.flow_id = 5;
    out.cumulative_ack = 10;
    out.received = {12, 13, 14, 20};
    const bytes written = make_chunk(0x51, [&](byte_writer& w) { generate::put_ack(w, out); });
    // The length 7 is three bytes of flow id, buffer and cumulativeAck plus two pairs. The second
    // pair skips the five holes 15 to 19, written as 4, and reports 20 alone, written as 0.
    EXPECT_EQ(written, (bytes{0x51, 0x00, 0x07, 0x05, 0x00, 0x0A, 0x00, 0x02, 0x04, 0x00}));
    byte_reader reader = over(written);
    std::uint8_t type = 0;
    chunk::ack back;
    parser::parse_ack_ranges(parser::next_chunk(reader, type), back, any_sent);
    EXPECT_EQ(back.received, out.received);
}

// An acknowledgement longer than its room keeps the whole runs nearest the
// cumulative acknowledgement that fit, and never half a pair.
TEST(ChunkCodec, RangesCutToTheRoomKeepWholeRunsFromTheFront) {
    chunk::ack out;
    out.flow_id = 5;
    out.cumulative_ack = 10;
    out.received = {12, 13, 14, 20, 300};
    struct row {
        std::uint32_t room;
        std::vector<std::uint64_t> reported;
    };
    // The fixed fields take 3 bytes and the first two pairs 2 each, so whole runs end at 5 and 7.
    // Reaching 300 skips 279 holes; the stored 278 needs two bytes, so the last pair takes three
    // and fits only from 10 on. Rooms 6 and 9 leave their spare bytes unused.
    const row rows[] = {
        {3, {}},
        {5, {12, 13, 14}},
        {6, {12, 13, 14}},
        {7, {12, 13, 14, 20}},
        {9, {12, 13, 14, 20}},
        {10, {12, 13, 14, 20, 300}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.room);
        bytes buffer(r.room);
        byte_writer body(buffer.data(), r.room);
        generate::put_ack(body, out);
        chunk::ack back;
        // The reader covers what was written, not the whole room: leftover zero bytes would
        // otherwise be read as further range data.
        parser::parse_ack_ranges(byte_reader(buffer.data(), body.written()), back, any_sent);
        EXPECT_EQ(back.cumulative_ack, 10u);
        EXPECT_EQ(back.received, r.reported);
    }
}

// A bitmap whose last set bit stands for the given number, after
// cumulativeAck 10.
bytes bitmap_reaching(std::uint64_t sequence) {
    bytes body = {0x05, 0x00, 0x0A};
    // The number must be at least 12, or this unsigned subtraction wraps. For 101 the offset is
    // 89: eleven zero bytes, then bit 1 of the twelfth.
    const std::uint64_t offset = sequence - 12;
    body.resize(body.size() + offset / 8, 0x00);
    body.push_back(static_cast<std::uint8_t>(1u << (offset % 8)));
    return body;
}

// A peer's counts cannot make an acknowledgement name what was never sent.
TEST(ChunkCodec, AcknowledgementsBeyondTheHighestSentNumberAreRefused) {
    const struct {
        bytes body;
        bool bitmap;
    } refused[] = {
        // receivedMinusOne 2^32 - 1 after cumulativeAck 10.
        {{0x05, 0x00, 0x0A, 0x00, 0x8F, 0xFF, 0xFF, 0xFF, 0x7F}, false},
        // Many pairs each just inside the bound only together beyond it.
        {{0x05, 0x00, 0x0A, 0x00, 0x3F, 0x00, 0x3F}, false},
        {bitmap_reaching(101), true},
        // cumulativeAck itself beyond.
        {{0x05, 0x00, 0x81, 0x00}, false},
        // A flow id of 0 names no flow.
        {{0x00, 0x00, 0x0A}, false},
    };
    // The highest sent number is 100 here. In the two-pair case the first run is 12 to 75, within
    // the bound, but after the hole at 76 the second runs from 77 to 140, so the check has to
    // follow the running position rather than each count. The cumulativeAck bytes 0x81 0x00 decode
    // to 128.
    for (const auto& c : refused) {
        chunk::ack ack;
        if (c.bitmap)
            EXPECT_THROW(parser::parse_ack_bitmap(over(c.body), ack, 100), parser::data_error);
        else
            EXPECT_THROW(parser::parse_ack_ranges(over(c.body), ack, 100), parser::data_error);
    }
    // The bound is inclusive: 0x59 is 89, so 90 numbers from 12 to 101 are accepted when 101 is
    // the highest sent.
    chunk::ack at_bound;
    parser::parse_ack_ranges(over({0x05, 0x00, 0x0A, 0x00, 0x59}), at_bound, 101);
    EXPECT_EQ(at_bound.received.back(), 101u);
    EXPECT_EQ(at_bound.received.size(), 90u);
}

// A peer's acknowledgement with a low cumulative number and a range up to
// the highest sent, on a flow that has gone far: only what is still in
// flight gets an entry, not every number the flow ever sent.
TEST(ChunkCodec, RangesBelowWhatWasAcknowledgedGetNoEntries) {
    constexpr std::uint64_t highest = 1000000;
    bytes body(32);
    byte_writer writer(body.data(), static_cast<std::uint32_t>(body.size()));
    writer.write_vlu64(5);
    writer.write_vlu32(0);
    writer.write_vlu64(0);
    // One hole (1), then 2 .. highest - 10, six holes, and the last four.
    writer.write_vlu32(0);
    // The run from 2 to highest - 10 has highest - 11 numbers, and the field stores one less.
    // Listing it in full would take almost a million entries.
    writer.write_vlu32(highest - 10 - 2);
    writer.write_vlu32(5);
    writer.write_vlu32(3);
    body.resize(writer.written());

    // Numbers up to and including the acknowledged one are left out, even when that cuts a run in
    // the middle: highest - 2 falls inside the last run and leaves two entries. The reported
    // cumulative_ack stays 0 as sent.
    const struct {
        std::uint64_t acknowledged;
        std::vector<std::uint64_t> received;
    } cases[] = {
        {highest - 12, {highest - 11, highest - 10, highest - 3, highest - 2, highest - 1, highest}},
        {highest - 10, {highest - 3, highest - 2, highest - 1, highest}},
        {highest - 2, {highest - 1, highest}},
        {highest, {}},
    };
    for (const auto& c : cases) {
        chunk::ack ack;
        parser::parse_ack_ranges(over(body), ack, highest, c.acknowledged);
        EXPECT_EQ(ack.cumulative_ack, 0u);
        EXPECT_EQ(ack.received, c.received) << "acknowledged " << c.acknowledged;
    }
}

TEST(ChunkCodec, PaddingShortTailsAndOverlongChunksEndThePacket) {
    // The last ending declares nine body bytes but has one; the others are padding bytes or a zero
    // type with zero length.
    const bytes endings[] = {
        {0xFF}, {0xFF, 0xFF}, {0xFF, 0xFF, 0xFF, 0xFF}, {0x00, 0x00, 0x00}, {0x01, 0x00, 0x09, 0x01},
    };
    for (const auto& tail : endings) {
        bytes packet = {0x01, 0x00, 0x01, 0xAA};
        packet.insert(packet.end(), tail.begin(), tail.end());
        byte_reader reader = over(packet);
        std::uint8_t type = 0;
        const byte_reader ping = parser::next_chunk(reader, type);
        EXPECT_EQ(type, 0x01);
        EXPECT_EQ(ping.remaining(), 1u);
        // The variable still holds 0x01 from the ping, so reading 0 shows that next_chunk resets
        // the type at the end of the packet. Loops over a packet can stop on it.
        const byte_reader end = parser::next_chunk(reader, type);
        EXPECT_EQ(type, 0);
        EXPECT_EQ(end.remaining(), 0u);
    }
}

TEST(ChunkCodec, HeaderRoundTripsWithTheTimestampsItAnnounces) {
    rtmfplib::packet_header header;
    header.has_timestamp = true;
    header.has_timestamp_echo = true;
    header.time_critical = true;
    header.mode = 2;
    header.timestamp = 0x1234;
    header.timestamp_echo = 0xBEEF;
    bytes buffer(8);
    byte_writer writer(buffer.data(), 8);
    generate::put_header(writer, header);
    // The first byte combines time critical 0x80, timestamp present 0x08, echo present 0x04 and
    // mode 2. The two timestamps follow in big-endian order.
    EXPECT_EQ(bytes(buffer.begin(), buffer.begin() + writer.written()), (bytes{0x8E, 0x12, 0x34, 0xBE, 0xEF}));
    rtmfplib::packet_header back;
    byte_reader reader = over(buffer);
    parser::parse_header(reader, back);
    EXPECT_EQ(back.mode, 2);
    EXPECT_EQ(back.timestamp_echo, 0xBEEF);
    EXPECT_TRUE(back.time_critical);
    EXPECT_FALSE(back.time_critical_reverse);
}

// The body of the first chunk of bytes; chunk_bytes must outlive it.
byte_reader body_of(const bytes& chunk_bytes) {
    byte_reader reader = over(chunk_bytes);
    std::uint8_t type = 0;
    return parser::next_chunk(reader, type);
}

TEST(ChunkCodec, HandshakeChunksRoundTrip) {
    const chunk::ihello ihello{0x0F, {1, 2, 3}, {9, 9}};
    const bytes ihello_bytes = make_chunk(0x30, [&](byte_writer& w) { generate::put_ihello(w, ihello); });
    chunk::ihello ihello_back;
    parser::parse_ihello(body_of(ihello_bytes), ihello_back);
    EXPECT_EQ(ihello_back.epd_type, 0x0Fu);
    EXPECT_EQ(ihello_back.epd_value, ihello.epd_value);
    EXPECT_EQ(ihello_back.tag, ihello.tag);

    chunk::forwarded_ihello forwarded{0x0A, {7}, {}, {5}};
    forwarded.reply_address.set_ipv4(0x7F000002);
    forwarded.reply_address.port = 9;
    const bytes forwarded_bytes =
        make_chunk(0x0F, [&](byte_writer& w) { generate::put_forwarded_ihello(w, forwarded); });
    chunk::forwarded_ihello forwarded_back;
    parser::parse_forwarded_ihello(body_of(forwarded_bytes), forwarded_back);
    EXPECT_EQ(forwarded_back.reply_address, forwarded.reply_address);
    EXPECT_EQ(forwarded_back.tag, forwarded.tag);

    const chunk::iikeying keying{0x01020304, {1, 2}, {3}, {4, 5, 6}, {7}};
    const bytes keying_bytes = make_chunk(0x38, [&](byte_writer& w) { generate::put_iikeying(w, keying); });
    chunk::iikeying keying_back;
    parser::parse_iikeying(body_of(keying_bytes), keying_back);
    EXPECT_EQ(keying_back.initiator_session_id, 0x01020304u);
    EXPECT_EQ(keying_back.skic, keying.skic);
    EXPECT_EQ(keying_back.signature, keying.signature);

    // The same address is listed twice on purpose for the count below: repeated addresses are
    // kept, not merged.
    chunk::redirect redirect{{1}, {forwarded.reply_address, forwarded.reply_address}};
    const bytes redirect_bytes = make_chunk(0x71, [&](byte_writer& w) { generate::put_redirect(w, redirect); });
    chunk::redirect redirect_back;
    parser::parse_redirect(body_of(redirect_bytes), redirect_back);
    EXPECT_EQ(redirect_back.addresses.size(), 2u);
}

// A length inside a chunk that reaches past the chunk fails that chunk; it
// never takes the bytes of the chunk behind it as its own.
TEST(ChunkCodec, LengthsReachingPastTheirChunkFail) {
    // A complete chunk with 32 body bytes, enough that an unbounded read of the 16-byte cookie,
    // for example, would succeed on its bytes instead of failing.
    const bytes next_chunk_bytes = {0x01, 0x00, 0x20, 1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15,
                                    16,   17,   18,   19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32};
    const struct {
        std::uint8_t type;
        bytes body;
    } cases[] = {
        {0x38, {0, 0, 0, 1, 0x10}},              // IIKeying cookie of 16 bytes in a 5-byte body
        {0x70, {0x05, 1}},                       // RHello tag echo
        {0x30, {0x05, 0x01}},                    // IHello discriminator beyond the body
        {0x30, {0x02, 0x02, 0x0A}},              // discriminator option beyond the discriminator
        {0x30, {0x02, 0x01, 0x33}},              // no 0x0A or 0x0F option
        {0x30, {0x02, 0x01, 0x0F}},              // an empty 0x0F value
        {0x10, {0x80, 0x01, 0x01, 0x00, 0x09}},  // user data option beyond the body
        {0x10, {0x80, 0x01, 0x01, 0x00}},        // option list without its end
        {0x51, {0x05, 0x00, 0x0A, 0x00}},        // range pair cut short
        {0x78, {0, 0, 0}},                       // RIKeying session id cut short
    };
    for (const auto& c : cases) {
        bytes packet = {c.type, 0x00, static_cast<std::uint8_t>(c.body.size())};
        packet.insert(packet.end(), c.body.begin(), c.body.end());
        packet.insert(packet.end(), next_chunk_bytes.begin(), next_chunk_bytes.end());
        byte_reader reader = over(packet);
        std::uint8_t type = 0;
        const byte_reader body = parser::next_chunk(reader, type);
        ASSERT_EQ(type, c.type);
        // A type added to the table needs its own case here. Without one the lambda returns
        // without parsing, nothing is thrown and the expectation below fails.
        const auto parse = [&] {
            switch (c.type) {
                case 0x38: {
                    chunk::iikeying r;
                    parser::parse_iikeying(body, r);
                    break;
                }
                case 0x70: {
                    chunk::rhello r;
                    parser::parse_rhello(body, r);
                    break;
                }
                case 0x30: {
                    chunk::ihello r;
                    parser::parse_ihello(body, r);
                    break;
                }
                case 0x10: {
                    chunk::user_data r;
                    parser::parse_user_data(body, r);
                    break;
                }
                case 0x51: {
                    chunk::ack r;
                    parser::parse_ack_ranges(body, r, any_sent);
                    break;
                }
                case 0x78: {
                    chunk::rikeying r;
                    parser::parse_rikeying(body, r);
                    break;
                }
            }
        };
        EXPECT_ANY_THROW(parse()) << "type " << int{c.type};
        std::uint8_t after = 0;
        // next_chunk has already moved the reader past the bad chunk before its body is parsed, so
        // a failure inside the body does not lose the position of the next one.
        parser::next_chunk(reader, after);
        EXPECT_EQ(after, 0x01);
    }
}

TEST(ChunkCodec, UserDataOptionsRoundTripAndUnknownMandatoryOptionsMarkRefusal) {
    const std::uint8_t payload[] = {0xDE, 0xAD};
    chunk::user_data record;
    record.has_options = true;
    record.fragment_control = 1;
    record.final = true;
    record.option_flags = chunk::user_data::metadata_present | chunk::user_data::return_flow_present;
    record.metadata = {0x54, 0x43, 0x04, 0x00};
    record.return_flow_id = 300;
    record.flow_id = 2;
    record.sequence = 1000;
    record.fsn_offset = 1;
    record.data = payload;
    record.data_length = 2;
    const bytes written = make_chunk(0x10, [&](byte_writer& w) { generate::put_user_data(w, record, false); });
    chunk::user_data back;
    parser::parse_user_data(body_of(written), back);
    EXPECT_EQ(back.option_flags, record.option_flags);
    EXPECT_EQ(back.metadata, record.metadata);
    EXPECT_EQ(back.return_flow_id, 300u);
    EXPECT_EQ(back.sequence, 1000u);
    EXPECT_EQ(back.fragment_control, 1);
    EXPECT_TRUE(back.final);
    // This has to stop the test on failure, because the next line indexes the second data byte.
    ASSERT_EQ(back.data_length, 2u);
    EXPECT_EQ(back.data[1], 0xAD);

    chunk::user_data next_back;
    const bytes next = make_chunk(0x11, [&](byte_writer& w) { generate::put_user_data(w, record, true); });
    parser::parse_next_user_data(body_of(next), next_back);
    // The record was written with flow id 2, but this chunk type carries none, so the caller has
    // to supply it from the chunk before.
    EXPECT_EQ(next_back.flow_id, 0u);
    EXPECT_EQ(next_back.data_length, 2u);

    rtmfptest::LogRecorder log;
    // The option types straddle the limit between mandatory and ignorable: 0xBF 0x7F is 63 * 128 +
    // 127 = 8191, and 0xC0 0x00 is 64 * 128 = 8192. Parsing succeeds for both; a mandatory one
    // only sets a flag, and both are logged.
    const struct {
        bytes option;
        bool refused;
    } unknown[] = {{{0x03, 0xBF, 0x7F, 0x01}, true}, {{0x03, 0xC0, 0x00, 0x01}, false}};
    for (const auto& c : unknown) {
        bytes body = {0x80, 0x01, 0x01, 0x00};
        body.insert(body.end(), c.option.begin(), c.option.end());
        body.push_back(0x00);
        chunk::user_data parsed;
        parser::parse_user_data(over(body), parsed);
        EXPECT_EQ((parsed.option_flags & chunk::user_data::mandatory_unknown) != 0, c.refused);
    }
    EXPECT_EQ(log.containing("Unknown opt type in userdata options: 8191").size(), 1u);
    EXPECT_EQ(log.containing("Unknown opt type in userdata options: 8192").size(), 1u);
}

TEST(ChunkCodec, ChunksThatDoNotFitFailWithoutWritingPastTheLimit) {
    bytes buffer(16, 0xAA);
    byte_writer writer(buffer.data(), 16);
    // Eight bytes less the three of the header leave five for the body, one too few for the
    // six-byte ping. Byte 8 is the first past the limit and must keep its fill value.
    writer.limit(8);
    byte_writer body = generate::chunk_body_writer(writer);
    EXPECT_THROW(generate::put_ping(body, bytes(6, 1)), rtmfplib::writer_overbound);
    EXPECT_EQ(buffer[8], 0xAA);
    // Appending to a packet stops at the end of its data area, wherever the
    // packet already ends.
    bytes area(generate::packet_data_size, 0x00);
    byte_writer append = generate::packet_writer(area.data(), 2040, true);
    EXPECT_EQ(append.remaining(), 8u);
    EXPECT_THROW(append.write_bytes(area.data(), 9), rtmfplib::writer_overbound);

    // A body that is not right behind its header cannot be closed.
    byte_writer stray = writer.sub_writer(5);
    EXPECT_THROW(generate::close_chunk(writer, 0x01, stray), generate::generator_fail);
}

}  // namespace
