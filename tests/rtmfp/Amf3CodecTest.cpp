#include <gtest/gtest.h>

#include "AmfTestSupport.h"

using namespace rtmfplib::amf;
using namespace amftest;

namespace {

bytes amf3_of(const amf_type_base& value) {
    return written([&](std::streambuf& out) { value.amf3_serialize(out); });
}

TEST(Amf3Codec, IntegersUseTheFiveByteVariableLength) {
    struct Case {
        std::int32_t value;
        bytes wire;
    } cases[] = {{5, {0x04, 0x05}},
                 {300, {0x04, 0x82, 0x2C}},
                 {0x200000, {0x04, 0x81, 0x80, 0x80, 0x00}},
                 {-1, {0x04, 0x8F, 0xFF, 0xFF, 0xFF, 0x7F}}};
    for (const auto& c : cases) {
        EXPECT_EQ(amf3_of(amf_int(c.value)), c.wire) << c.value;
        auto reader = reader_of(c.wire);
        amf_int read;
        read.amf3_deserialize(reader);
        EXPECT_EQ(read.value, c.value);
    }
    const bytes overlong{0x04, 0x80, 0x80, 0x80, 0x80, 0x80, 0x00};
    auto reader = reader_of(overlong);
    amf_int read;
    EXPECT_THROW(read.amf3_deserialize(reader), rtmfplib::bit7var_overflow);
}

TEST(Amf3Codec, AnonymousObjectsWriteInlineTraitsAndRepeatsAsReferences) {
    pool_holder pool;
    amf_object object(*pool, true);
    object.set_int("b", 1);
    object.set_bool("a", true);
    const bytes single{0x0A, 0x0B, 0x01, 0x03, 0x61, 0x03, 0x03, 0x62, 0x04, 0x01, 0x01};
    EXPECT_EQ(amf3_of(object), single);

    pool->clear();
    amf_object first(*pool, true), second(*pool, true);
    amf_array pair(*pool, true);
    pair.set_reference(0, first);
    pair.set_reference(1, second);
    pair.set_reference(2, second);
    const bytes expected{0x09, 0x07, 0x01, 0x0A, 0x0B, 0x01, 0x01, 0x0A, 0x0B, 0x01, 0x01, 0x0A, 0x04};
    EXPECT_EQ(amf3_of(pair), expected);
}

TEST(Amf3Codec, ReadsReferencesOfEveryTable) {
    pool_holder pool;
    // [ "ab", "ab" by reference, "", {class T, sealed ab: 5}, {traits by reference, ab: 6},
    //   the second object by reference, a date, the date by reference ]
    // clang-format off: grouped by AMF value
    const bytes input{0x09, 0x11, 0x01, 0x06, 0x05, 'a',  'b',  0x06, 0x00, 0x06, 0x01, 0x0A,
                      0x13, 0x03, 'T',  0x00, 0x04, 0x05, 0x0A, 0x01, 0x04, 0x06, 0x0A, 0x04,
                      0x08, 0x01, 0x42, 0x77, 0,    0,    0,    0,    0,    1,    0x08, 0x06};
    // clang-format on
    auto reader = reader_of(input);
    amf_array array(*pool, false);
    array.amf3_deserialize(reader);
    EXPECT_EQ(reader.remaining(), 0u);
    ASSERT_EQ(array.length(), 8u);
    amf_reference_type ref0(*pool), ref1(*pool), ref2(*pool);
    array.get_reference(0, ref0);
    array.get_reference(1, ref1);
    EXPECT_EQ(ref0.index, ref1.index);
    std::string empty = "x";
    array.get_string(2, empty);
    EXPECT_EQ(empty, "");

    amf_object typed(*pool, false), second(*pool, false);
    array.get_reference(3, typed);
    array.get_reference(4, second);
    EXPECT_EQ(typed.get_type(), type_typed_object);
    EXPECT_EQ(typed.require_int("ab"), 5);
    EXPECT_EQ(second.require_int("ab"), 6);
    EXPECT_EQ(pool->get<amf_object_data>(second.index).traits, pool->get<amf_object_data>(typed.index).traits);
    array.get_reference(5, ref2);
    EXPECT_EQ(ref2.index, second.index);
    array.get_reference(6, ref0);
    array.get_reference(7, ref1);
    EXPECT_EQ(ref0.index, ref1.index);
    EXPECT_EQ(pool->get<amf_date_data>(ref0.index).bits, 0x4277000000000001u);
}

TEST(Amf3Codec, ArraysSplitDenseAndAssociativeParts) {
    pool_holder pool;
    const bytes input{0x09, 0x05, 0x03, 0x33, 0x02, 0x01, 0x04, 0x01, 0x04, 0x02};
    auto reader = reader_of(input);
    amf_array array(*pool, false);
    array.amf3_deserialize(reader);
    const auto& data = pool->get<amf_array_data>(array.index);
    EXPECT_EQ(data.length, 4u);
    EXPECT_EQ(data.dense.size(), 2u);
    EXPECT_EQ(data.sparse.count(3), 1u);

    pool->object_table.clear();
    pool->string_table.clear();
    EXPECT_EQ(amf3_of(array), input);
}

// Keys that are not array indices (a word, a sign, a leading zero, 2^32 - 1)
// form the associative part, and are written back there.
TEST(Amf3Codec, ArraysKeepStringKeysInTheirAssociativePart) {
    pool_holder pool;
    const bytes input = cat({{0x09, 0x05, 0x03, 'x', 0x02, 0x05, '-', '1', 0x03, 0x05, '0', '7', 0x04, 0x05},
                             {0x15, '4', '2', '9', '4', '9', '6', '7', '2', '9', '5', 0x01},
                             {0x01, 0x04, 0x01, 0x04, 0x02}});
    auto reader = reader_of(input);
    amf_array array(*pool, false);
    array.amf3_deserialize(reader);
    EXPECT_EQ(reader.remaining(), 0u);
    const auto& data = pool->get<amf_array_data>(array.index);
    EXPECT_EQ(data.length, 2u);
    EXPECT_TRUE(data.sparse.empty());
    ASSERT_EQ(data.associative.size(), 4u);
    ASSERT_NE(array.member("x"), nullptr);
    EXPECT_TRUE(std::holds_alternative<slot_bool>(*array.member("x")));
    EXPECT_EQ(std::get<std::int32_t>(*array.member("07")), 5);
    EXPECT_TRUE(std::holds_alternative<slot_null>(*array.member("4294967295")));

    // Written back: indices, then the string keys in name order, then the
    // dense part.
    pool->object_table.clear();
    pool->string_table.clear();
    const bytes again = amf3_of(array);
    amf_array reread(*pool, false);
    pool->object_table.clear();
    pool->string_table.clear();
    reader = reader_of(again);
    reread.amf3_deserialize(reader);
    EXPECT_EQ(pool->get<amf_array_data>(reread.index).associative.size(), 4u);
    EXPECT_EQ(again.size(), input.size());
}

TEST(Amf3Codec, SealedObjectsVectorsAndRawValues) {
    pool_holder pool;
    const bytes sealed{0x0A, 0x13, 0x01, 0x03, 'a', 0x04, 0x07, 0x06};
    auto reader = reader_of(sealed);
    amf_object object(*pool, false);
    object.amf3_deserialize(reader);
    EXPECT_EQ(object.require_int("a"), 7);
    EXPECT_EQ(reader.remaining(), 1u);

    const bytes vector{0x0D, 0x05, 0x00, 0x04, 0x01, 0x04, 0x02};
    reader = reader_of(vector);
    amf_value_slot slot;
    amf3_deserialize_value(reader, *pool, slot);
    const auto& raw = pool->get<amf_raw_data>(std::get<slot_reference>(slot).index);
    EXPECT_EQ(raw.raw_type, type_vector_int);
    EXPECT_EQ(raw.begin, vector.data() + 1);
    EXPECT_EQ(raw.end, vector.data() + vector.size());
    EXPECT_THROW(written([&](std::streambuf& out) { amf3_serialize_value(out, *pool, slot); }), serialize_fail);

    const bytes blob{0x0C, 0x07, 1, 2, 3};
    reader = reader_of(blob);
    amf_byte_array bytes_value(*pool, false);
    bytes_value.amf3_deserialize(reader);
    EXPECT_EQ(bytes_value.size(), 3u);
    pool->object_table.clear();
    EXPECT_EQ(amf3_of(bytes_value), blob);

    const bytes externalizable{0x0A, 0x07, 0x03, 'E'};
    reader = reader_of(externalizable);
    amf_object refused(*pool, false);
    EXPECT_THROW(refused.amf3_deserialize(reader), rtmfplib::still_not_implied);
}

TEST(Amf3Codec, RefusesBadReferencesCountsAndDepth) {
    struct Case {
        const char* what;
        bytes input;
    } cases[] = {
        {"unknown string", {0x09, 0x03, 0x01, 0x06, 0x02}},
        {"unknown object", {0x09, 0x03, 0x01, 0x0A, 0x04}},
        {"unknown traits", {0x09, 0x03, 0x01, 0x0A, 0x05}},
        {"traits naming an object", {0x09, 0x03, 0x01, 0x0A, 0x01}},
        {"dense count past the end", {0x09, 0x8F, 0xFF, 0xFF, 0xFF, 0x7F, 0x01}},
        {"string past the end", {0x06, 0x09, 'a'}},
        {"sealed count past the end", {0x0A, 0x8F, 0xFF, 0xFF, 0xFF, 0x73, 0x01}},
        {"marker above dictionary", {0x09, 0x03, 0x01, 0x12}},
    };
    for (const auto& c : cases) {
        pool_holder pool;
        auto reader = reader_of(c.input);
        amf_value_slot slot;
        EXPECT_ANY_THROW(amf3_deserialize_value(reader, *pool, slot)) << c.what;
    }
    bytes deep;
    for (int i = 0; i < 200; ++i) deep.insert(deep.end(), {0x09, 0x03, 0x01});
    deep.push_back(0x01);
    pool_holder pool;
    auto reader = reader_of(deep);
    amf_value_slot slot;
    EXPECT_THROW(amf3_deserialize_value(reader, *pool, slot), deserialize_fail);
}

TEST(Amf3Codec, RoundTripsAndRefusesEveryTruncation) {
    pool_holder source;
    amf_object outer(*source, true);
    outer.set_string("name", "value");
    outer.set_int("i", -5);
    outer.set_int64("n", 1234567890123);
    amf_array list(*source, true);
    amf_object inner(*source, true);
    inner.set_null("z");
    list.set_reference(0, inner);
    list.set_reference(7, inner);
    outer.set_reference("list", list);
    const bytes whole = amf3_of(outer);

    pool_holder pool;
    auto reader = reader_of(whole);
    amf_object back(*pool, false);
    back.amf3_deserialize(reader);
    EXPECT_EQ(reader.remaining(), 0u);
    std::string name;
    back.get_string("name", name);
    EXPECT_EQ(name, "value");
    EXPECT_EQ(back.require_int("i"), -5);
    EXPECT_EQ(back.get_int64("n", 0), 1234567890123);
    amf_array list_back(*pool, false);
    back.get_reference("list", list_back);
    EXPECT_EQ(list_back.length(), 8u);

    for (std::size_t cut = 0; cut < whole.size(); ++cut) {
        const bytes part(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut));
        pool_holder cut_pool;
        auto cut_reader = reader_of(part);
        amf_object object(*cut_pool, false);
        EXPECT_ANY_THROW(object.amf3_deserialize(cut_reader)) << cut;
    }
}

}  // namespace
