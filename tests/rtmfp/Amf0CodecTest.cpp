#include <gtest/gtest.h>

#include "AmfTestSupport.h"

using namespace rtmfplib::amf;
using namespace amftest;

namespace {

bytes amf0_of(const amf_type_base& value) {
    return written([&](std::streambuf& out) { value.amf0_serialize(out); });
}

TEST(Amf0Codec, WritesScalarsAndStrings) {
    pool_holder pool;
    amf_object holder(*pool, true);
    holder.set_int("n", 3);
    EXPECT_EQ(written([&](std::streambuf& out) { amf0_serialize_value(out, *pool, *holder.find_member("n")); }),
              (bytes{0x00, 0x40, 0x08, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(amf0_of(amf_bool(true)), (bytes{0x01, 0x01}));
    EXPECT_EQ(amf0_of(amf_null()), (bytes{0x05}));
    EXPECT_EQ(amf0_of(amf_undefined()), (bytes{0x06}));
    EXPECT_EQ(amf0_of(amf_int64_indouble(-1)), (bytes{0x00, 0xBF, 0xF0, 0, 0, 0, 0, 0, 0}));
    EXPECT_THROW(amf0_of(amf_int(1)), rtmfplib::still_not_implied);

    amf_string text(*pool, true);
    text.set("hi");
    EXPECT_EQ(amf0_of(text), (bytes{0x02, 0x00, 0x02, 'h', 'i'}));
    text.set(std::string(65536, 'x'));
    const bytes long_form = amf0_of(text);
    ASSERT_EQ(long_form.size(), 5u + 65536u);
    EXPECT_EQ(bytes(long_form.begin(), long_form.begin() + 5), (bytes{0x0C, 0x00, 0x01, 0x00, 0x00}));
}

TEST(Amf0Codec, ReadsStringsAsViewsOfTheInput) {
    pool_holder pool;
    const bytes empty{0x02, 0x00, 0x00};
    auto reader = reader_of(empty);
    amf_string text(*pool, false);
    text.amf0_deserialize(reader);
    EXPECT_EQ(text.size(), 0u);
    EXPECT_EQ(reader.remaining(), 0u);

    const bytes long_input = cat({{0x0C, 0x00, 0x01, 0x00, 0x00}, bytes(65536, 'y')});
    auto long_reader = reader_of(long_input);
    amf_string long_text(*pool, false);
    long_text.amf0_deserialize(long_reader);
    EXPECT_EQ(long_text.size(), 65536u);
    EXPECT_EQ(long_text.data(), long_input.data() + 5);
    EXPECT_EQ(long_text.get_type(), type_long_string);
}

TEST(Amf0Codec, ObjectsGoOutInNameOrderAndRepeatsAsReferences) {
    pool_holder pool;
    amf_object inner(*pool, true);
    inner.set_bool("x", false);
    amf_array list(*pool, true);
    amf_object outer(*pool, true);
    outer.set_int("b", 1);
    outer.set_reference("a", inner);
    outer.set_reference("c", inner);
    outer.set_reference("d", list);
    const bytes expected = cat({{0x03},
                                {0x00, 0x01, 'a', 0x03, 0x00, 0x01, 'x', 0x01, 0x00, 0x00, 0x00, 0x09},
                                {0x00, 0x01, 'b', 0x00, 0x3F, 0xF0, 0, 0, 0, 0, 0, 0},
                                {0x00, 0x01, 'c', 0x07, 0x00, 0x01},
                                {0x00, 0x01, 'd', 0x0A, 0, 0, 0, 0},
                                {0x00, 0x00, 0x09}});
    EXPECT_EQ(amf0_of(outer), expected);

    // Read back on a fresh pass: the same shape, the repeat sharing its entry.
    pool->clear();
    auto reader = reader_of(expected);
    amf_object read(*pool, false);
    read.amf0_deserialize(reader);
    EXPECT_EQ(reader.remaining(), 0u);
    EXPECT_EQ(read.get_int64("b", 0), 1);
    amf_reference_type a(*pool), c(*pool);
    read.get_reference("a", a);
    read.get_reference("c", c);
    EXPECT_EQ(a.index, c.index);
    amf_object shared(*pool, false);
    shared.index = a.index;
    EXPECT_FALSE(shared.get_bool("x", true));
}

TEST(Amf0Codec, EcmaArraysTypedObjectsDatesAndStrictArraysRoundTrip) {
    pool_holder pool;
    const bytes ecma{0x08, 0, 0, 0, 1, 0x00, 0x01, 'k', 0x05, 0x00, 0x00, 0x09};
    auto reader = reader_of(ecma);
    amf_object object(*pool, false);
    object.amf0_deserialize(reader);
    EXPECT_TRUE(object.ecma_array);
    EXPECT_EQ(object.get_type(), type_ecma_array);
    // The pool numbers both directions in one table: a new pass starts clean.
    pool->object_table.clear();
    EXPECT_EQ(amf0_of(object), ecma);

    const bytes typed{0x10, 0x00, 0x02, 'C', 'n', 0x00, 0x01, 'v', 0x01, 0x01, 0x00, 0x00, 0x09};
    pool->clear();
    reader = reader_of(typed);
    object = amf_object(*pool, false);
    object.amf0_deserialize(reader);
    EXPECT_EQ(object.get_type(), type_typed_object);
    pool->object_table.clear();
    EXPECT_EQ(amf0_of(object), typed);

    const bytes date{0x0B, 0x42, 0x77, 0, 0, 0, 0, 0, 1, 0x00, 0x00};
    reader = reader_of(date);
    amf_date when(*pool, false);
    when.amf0_deserialize(reader);
    EXPECT_EQ(when.value(), 0x4277000000000001u);
    EXPECT_EQ(amf0_of(when), date);

    const bytes strict{0x0A, 0, 0, 0, 2, 0x02, 0x00, 0x01, 'z', 0x06};
    pool->clear();
    reader = reader_of(strict);
    amf_array array(*pool, false);
    array.amf0_deserialize(reader);
    EXPECT_EQ(array.length(), 2u);
    std::string first;
    array.get_string(0, first);
    EXPECT_EQ(first, "z");
    pool->object_table.clear();
    EXPECT_EQ(amf0_of(array), strict);
}

// An ECMA array anywhere in a value keeps its kind when written again; its
// count is a hint some writers get wrong (0), so the members run to the end
// marker.
TEST(Amf0Codec, NestedEcmaArraysAreWrittenBackAsEcmaArrays) {
    pool_holder pool;
    const bytes nested{0x03, 0x00, 0x01, 'e',  0x08, 0,    0,    0,    1,   0x00,
                       0x01, 'k',  0x05, 0x00, 0x00, 0x09, 0x00, 0x00, 0x09};
    auto reader = reader_of(nested);
    amf_object object(*pool, false);
    object.amf0_deserialize(reader);
    EXPECT_EQ(object.get_type(), type_object);
    pool->object_table.clear();
    EXPECT_EQ(amf0_of(object), nested);

    const bytes miscounted{0x08, 0, 0, 0, 0, 0x00, 0x01, 'k', 0x05, 0x00, 0x01, 'l', 0x06, 0x00, 0x00, 0x09};
    pool->clear();
    reader = reader_of(miscounted);
    amf_object ecma(*pool, false);
    ecma.amf0_deserialize(reader);
    EXPECT_EQ(reader.remaining(), 0u);
    EXPECT_EQ(ecma.get_type(), type_ecma_array);
    pool->object_table.clear();
    const bytes written_back = amf0_of(ecma);
    EXPECT_EQ(written_back[4], 2) << "written with its true count";
}

// AMF0's strict array has no string keys: an array with some goes out as an
// ECMA array keyed by its indices and its strings.
TEST(Amf0Codec, AnArrayWithStringKeysGoesOutAsAnEcmaArray) {
    pool_holder pool;
    amf_array array = array_with_a_string_key(*pool);
    EXPECT_EQ(amf0_of(array), (bytes{0x08, 0,    0,   0,   2,   0x00, 0x01, '0',  0x02, 0x00, 0x01, 'v',
                                     0x00, 0x04, 'n', 'a', 'm', 'e',  0x01, 0x01, 0x00, 0x00, 0x09}));
}

TEST(Amf0Codec, RefusesMalformedInput) {
    struct Case {
        const char* what;
        bytes input;
        enum { deserialize, type_unmatch, reference, overbound } failure;
    } cases[] = {
        {"movie clip member", {0x03, 0x00, 0x01, 'm', 0x04, 0x00, 0x00, 0x09}, Case::deserialize},
        {"movie clip top level", {0x04}, Case::type_unmatch},
        {"missing object end", {0x03, 0x00, 0x00, 0x05}, Case::type_unmatch},
        {"unknown reference", {0x03, 0x00, 0x01, 'r', 0x07, 0x00, 0x05, 0x00, 0x00, 0x09}, Case::reference},
        {"huge strict array count", {0x03, 0x00, 0x01, 'a', 0x0A, 0xFF, 0xFF, 0xFF, 0xFF, 0x05}, Case::overbound},
        {"huge ecma count", {0x08, 0xFF, 0xFF, 0xFF, 0xFF, 0x00}, Case::overbound},
        {"string past the end", {0x03, 0x00, 0x01, 's', 0x02, 0x00, 0x09, 'a'}, Case::overbound},
    };
    for (const auto& c : cases) {
        pool_holder pool;
        auto reader = reader_of(c.input);
        amf_object object(*pool, false);
        switch (c.failure) {
            case Case::deserialize: EXPECT_THROW(object.amf0_deserialize(reader), deserialize_fail) << c.what; break;
            case Case::type_unmatch: EXPECT_THROW(object.amf0_deserialize(reader), type_unmatch_fail) << c.what; break;
            case Case::reference: EXPECT_THROW(object.amf0_deserialize(reader), reference_fail) << c.what; break;
            case Case::overbound:
                EXPECT_THROW(object.amf0_deserialize(reader), rtmfplib::reader_overbound) << c.what;
                break;
        }
    }
}

TEST(Amf0Codec, EveryTruncationIsRefusedWithinTheInput) {
    pool_holder source;
    amf_object outer(*source, true);
    outer.set_string("name", "value");
    outer.set_int64("n", 12345);
    amf_array list(*source, true);
    amf_object inner(*source, true);
    inner.set_null("z");
    list.set_reference(0, inner);
    outer.set_reference("list", list);
    const bytes whole = amf0_of(outer);
    for (std::size_t cut = 0; cut < whole.size(); ++cut) {
        // A copy sized to the cut, so ASan sees any read past it.
        const bytes part(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut));
        pool_holder pool;
        auto reader = reader_of(part);
        amf_object object(*pool, false);
        EXPECT_ANY_THROW(object.amf0_deserialize(reader)) << cut;
    }
}

TEST(Amf0Codec, NestingIsBounded) {
    bytes deep;
    for (int i = 0; i < 200; ++i) deep.insert(deep.end(), {0x03, 0x00, 0x01, 'o'});
    deep.push_back(0x05);
    pool_holder pool;
    auto reader = reader_of(deep);
    amf_object object(*pool, false);
    EXPECT_THROW(object.amf0_deserialize(reader), deserialize_fail);
}

TEST(Amf0Codec, WritingAPendingMemberFailsAfterWhatCameBefore) {
    pool_holder pool;
    amf_object object(*pool, true);
    object.set_int("a", 0);
    amf_byte_array blob(*pool, true);
    object.set_reference("b", blob);
    std::stringbuf out;
    EXPECT_THROW(object.amf0_serialize(out), serialize_fail);
    EXPECT_EQ(out.str().substr(0, 4), std::string("\x03\x00\x01"
                                                  "a",
                                                  4));
}

}  // namespace
