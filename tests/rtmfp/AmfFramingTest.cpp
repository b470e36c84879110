#include <gtest/gtest.h>

#include <memory>

#include "AmfTestSupport.h"
#include "amf_io.h"
#include "messages.h"
#include "stream_adapt.h"

using namespace rtmfplib::amf;
using namespace rtmfplib::amf_message;
using namespace amftest;

namespace {

TEST(AmfFraming, OutputSwitchesToAmf3OnlyForContainers) {
    pool_holder pool;
    amf_object object(*pool, true);
    object.set_int("a", 1);
    const bytes amf0_mode = written([&](std::streambuf& out) {
        amf_output output(out);
        output.write(object);
        output.write(amf_int64_indouble(1));
    });
    EXPECT_EQ(amf0_mode,
              (bytes{0x11, 0x0A, 0x0B, 0x01, 0x03, 'a', 0x04, 0x01, 0x01, 0x00, 0x3F, 0xF0, 0, 0, 0, 0, 0, 0}));
    pool->clear();
    amf_object again(*pool, true);
    again.set_int("a", 1);
    const bytes amf3_mode = written([&](std::streambuf& out) { amf_output(out, true).write(again); });
    EXPECT_EQ(amf3_mode, (bytes{0x0A, 0x0B, 0x01, 0x03, 'a', 0x04, 0x01, 0x01}));

    // Reading it back through the switch.
    pool->clear();
    auto reader = reader_of(amf0_mode);
    amf_input input(reader);
    amf_object back(*pool, false);
    input.try_read(back);
    EXPECT_EQ(back.require_int("a"), 1);
    amf_int64_indouble number;
    input.try_read(number);
    EXPECT_EQ(number.value, 1);
    EXPECT_EQ(reader.remaining(), 0u);
}

TEST(AmfFraming, TryReadGivesBackASwitchItCannotUse) {
    pool_holder pool;
    const bytes input{0x11, 0x06, 0x03, 'x'};
    auto reader = reader_of(input);
    amf_object object(*pool, false);
    amf_input(reader).try_read(object);
    EXPECT_EQ(reader.current(), input.data());
    EXPECT_FALSE(object.is_valid());

    const bytes empty;
    auto at_end = reader_of(empty);
    amf_input end_input(at_end);
    EXPECT_FALSE(end_input.skip_amf3_switch());
    end_input.try_read(object);
    EXPECT_FALSE(object.is_valid());
}

TEST(AmfFraming, ReaderKeepsItsPlaceOnFailure) {
    pool_holder pool;
    const bytes input{0x0A, 0x0B, 0x01, 0x03, 'a', 0x04};  // cut inside a member
    amf_reader reader(input.data(), input.data() + input.size());
    amf_object object(*pool, false);
    EXPECT_THROW(reader.read(object), rtmfplib::reader_overbound);
    EXPECT_EQ(reader.begin(), input.data());

    const bytes good{0x04, 0x05, 0x02};
    amf_reader values(good.data(), good.data() + good.size());
    amf_int number;
    values.read(number);
    EXPECT_EQ(number.value, 5);
    EXPECT_EQ(values.begin(), good.data() + 2);
}

TEST(AmfFraming, CommandHeadersDecodeAndEncode) {
    const bytes result =
        cat({{0x14, 0, 0, 0, 5, 0x02, 0x00, 0x07}, text_bytes("_result"), {0x00, 0x3F, 0xF0, 0, 0, 0, 0, 0, 0}});
    auto reader = reader_of(result);
    amf_msg_type20 command;
    command.decode(reader);
    EXPECT_EQ(command.timestamp, 5u);
    EXPECT_EQ(command.name, "_result");
    EXPECT_EQ(command.transaction_id, (std::array<std::uint8_t, 8>{0x3F, 0xF0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(written([&](std::streambuf& out) { command.encode(out); }), result);

    const bytes data = cat({{0x0F, 0, 0, 0, 1, 0x07, 0x02, 0x00, 0x02}, text_bytes("hi")});
    reader = reader_of(data);
    amf_msg_type15 message;
    message.decode(reader);
    EXPECT_EQ(message.name, "hi");
    message.encode(*std::make_unique<std::stringbuf>());

    amf_msg_type17 amf3_command;
    amf3_command.name = std::string(70000, 'n');
    const bytes framed = written([&](std::streambuf& out) { amf3_command.encode(out); });
    EXPECT_EQ(bytes(framed.begin(), framed.begin() + 11), (bytes{0x11, 0, 0, 0, 0, 0x00, 0x0C, 0, 1, 0x11, 0x70}));
    reader = reader_of(framed);
    amf_msg_type17 back;
    back.decode(reader);
    EXPECT_EQ(back.name.size(), 70000u);

    struct Case {
        const char* what;
        bytes input;
    } bad[] = {{"wrong type", {0x15, 0, 0, 0, 0, 0x02, 0, 0, 0x00, 0, 0, 0, 0, 0, 0, 0, 0}},
               {"number as name", {0x14, 0, 0, 0, 0, 0x00, 0, 0, 0, 0, 0, 0, 0, 0}},
               {"short timestamp", {0x14, 0, 0}},
               {"missing transaction", {0x14, 0, 0, 0, 0, 0x02, 0, 1, 'x'}}};
    for (const auto& c : bad) {
        auto bad_reader = reader_of(c.input);
        amf_msg_type20 refused;
        EXPECT_ANY_THROW(refused.decode(bad_reader)) << c.what;
    }
}

TEST(AmfFraming, StreamAdapterGrowsByHalfAndTrimsOnCommit) {
    rtmfplib::Message* big = rtmfplib::Message::create();
    big->resize(4000);
    {
        rtmfp_message_stream_adapt adapt(*big);
        EXPECT_EQ(big->size(), 4000u);
        const std::string payload(5000, 'p');
        adapt.sputn(payload.data(), static_cast<std::streamsize>(payload.size()));
        EXPECT_EQ(big->size(), 6000u);
        adapt.commit();
    }
    EXPECT_EQ(big->size(), 5000u);
    EXPECT_EQ(big->data()[4999], 'p');
    big->release();

    rtmfplib::Message* small = rtmfplib::Message::create();
    {
        rtmfp_message_stream_adapt adapt(*small);
        EXPECT_EQ(small->size(), 1024u);
        for (int i = 0; i < 1024; ++i) adapt.sputc(static_cast<char>(i));
        EXPECT_EQ(small->size(), 1024u);
        adapt.sputc('z');
        EXPECT_EQ(small->size(), 1536u);
        adapt.commit();
    }
    EXPECT_EQ(small->size(), 1025u);
    EXPECT_EQ(small->data()[1024], 'z');
    EXPECT_EQ(small->data()[1023], static_cast<std::uint8_t>(1023 & 0xFF));
    small->release();
}

}  // namespace
