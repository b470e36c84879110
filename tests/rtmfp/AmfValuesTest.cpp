#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "AmfTestSupport.h"

using namespace rtmfplib::amf;
using namespace amftest;

namespace {

std::uint64_t wire(double value) { return wire_from_double(value); }

TEST(AmfNumbers, ConvertWholeNumbersWithoutFloatingPoint) {
    struct Case {
        double in;
        std::int64_t out;
    } cases[] = {{1.5, 1},
                 {-0.5, 0},
                 {-2.9, -2},
                 {0.0, 0},
                 {std::ldexp(1.0, 60), std::int64_t{1} << 53},
                 {-std::numeric_limits<double>::infinity(), -(std::int64_t{1} << 53)},
                 {std::numeric_limits<double>::quiet_NaN(), std::int64_t{1} << 53},
                 {123456789.0, 123456789}};
    for (const auto& c : cases) EXPECT_EQ(number_to_int64(wire(c.in)), c.out) << c.in;

    for (std::int64_t v : {std::int64_t{1}, std::int64_t{-1}, std::int64_t{3}, std::int64_t{1000},
                           (std::int64_t{1} << 53) - 1, -((std::int64_t{1} << 53) - 1)}) {
        EXPECT_EQ(int64_to_number(v), wire(static_cast<double>(v))) << v;
        EXPECT_EQ(number_to_int64(int64_to_number(v)), v);
    }
    EXPECT_EQ(int64_to_number(0), 0u);
    EXPECT_THROW(int64_to_number(std::int64_t{1} << 53), serialize_fail);
}

TEST(AmfValues, TypeIdsFollowState) {
    pool_holder pool;
    amf_string text(*pool, true);
    text.set(std::string(65535, 'x'));
    EXPECT_EQ(text.get_type(), type_string);
    text.set(std::string(65536, 'x'));
    EXPECT_EQ(text.get_type(), type_long_string);
    EXPECT_EQ(amf_string(*pool, false).get_type(), type_string);

    amf_object plain(*pool, true);
    EXPECT_EQ(plain.get_type(), type_object);
    const std::int32_t traits = pool->append(amf_traits_data{});
    amf_object typed(*pool, true, traits);
    EXPECT_EQ(typed.get_type(), type_typed_object);
    typed.ecma_array = true;
    EXPECT_EQ(typed.get_type(), type_ecma_array);
    EXPECT_EQ(amf_bool(true).get_type(), type_true);
    EXPECT_EQ(amf_bool(false).get_type(), type_false);
}

TEST(AmfValues, MembersKeepTheirKindAndShareStringEntries) {
    pool_holder pool;
    amf_object object(*pool, true);
    object.set_int("a", 1);
    object.set_int("a", 2);
    EXPECT_EQ(object.require_int("a"), 2);
    EXPECT_THROW(object.set_bool("a", true), std::bad_variant_access);
    EXPECT_THROW(object.require_int("missing"), object_error);
    EXPECT_EQ(object.get_int("missing", 7), 7);

    object.set_int64("n", -42);
    EXPECT_EQ(object.get_int64("n", 0), -42);
    object.set_bool("flag", true);
    EXPECT_TRUE(object.get_bool("flag", false));
    EXPECT_EQ(object.get_int64("flag", 9), 9);

    object.set_string("s", "first");
    amf_object other(*pool, true);
    amf_reference_type shared(*pool);
    object.get_reference("s", shared);
    other.set_reference("alias", shared);
    object.set_string("s", "second");
    std::string seen;
    other.get_string("alias", seen);
    EXPECT_EQ(seen, "second");

    pool->get<amf_object_data>(object.index).sealed_members["z"] = std::int32_t{5};
    pool->get<amf_object_data>(object.index).dynamic_members["z"] = std::int32_t{6};
    EXPECT_EQ(object.require_int("z"), 6);
    pool->get<amf_object_data>(object.index).dynamic_members["m"] = slot_number{~std::uint64_t{0}};
    EXPECT_EQ(object.get_int64("m", 11), 11);
}

TEST(AmfValues, HandlesRefuseUnboundAndForeignEntries) {
    pool_holder pool;
    amf_object unbound(*pool, false);
    EXPECT_FALSE(unbound.is_valid());
    EXPECT_THROW(unbound.find_member("a"), reference_fail);
    amf_string text(*pool, true);
    amf_object wrong(*pool, false);
    wrong.index = text.index;
    EXPECT_THROW(wrong.find_member("a"), type_unmatch_fail);
    pool->clear();
    EXPECT_THROW(text.get(), reference_fail);
}

TEST(AmfValues, ArrayElementsMoveFromSparseToDenseAsCapacityDoubles) {
    pool_holder pool;
    amf_array array(*pool, true);
    amf_object r(*pool, true), r2(*pool, true), r3(*pool, true);
    auto& data = pool->get<amf_array_data>(array.index);

    array.set_reference(300, r);
    EXPECT_EQ(data.sparse.count(300), 1u);
    EXPECT_EQ(array.length(), 301u);

    array.set_reference(130, r2);
    EXPECT_EQ(data.dense.size(), 131u);
    EXPECT_EQ(data.dense[0].index(), 0u);  // undefined filler
    EXPECT_EQ(data.sparse.count(300), 1u);

    array.set_reference(260, r3);
    EXPECT_TRUE(data.sparse.empty());
    amf_reference_type out(*pool);
    array.get_reference(300, out);
    EXPECT_EQ(out.index, r.index);
    array.get_reference(260, out);
    EXPECT_EQ(out.index, r3.index);
    array.get_reference(200, out);
    EXPECT_EQ(out.index, -1);
    EXPECT_EQ(array.length(), 301u);
}

}  // namespace
