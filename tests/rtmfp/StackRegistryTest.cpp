#include <gtest/gtest.h>

#include "stack_registry.h"
#include "tests/rtmfp/RtmfpTestSupport.h"

using namespace rtmfplib;
using rtmfplib::impl::stack_registry;

namespace {

Core_Interface* core_v1() { return nullptr; }
Core_Interface* core_v2() { return nullptr; }
Core_Interface* core_v4() { return nullptr; }
rtmfpstack* interface_v1(Core_Interface*) { return nullptr; }

// The registry as the library ships it: core and interface of version 1,
// generation 1, mode 0.
stack_registry shipped() {
    stack_registry r;
    r.cores[0][0] = {1, core_v1};
    r.interfaces[0][0][0] = {1, interface_v1};
    return r;
}

TEST(StackRegistry, TheClosestVersionIsUsedAndTheArgumentsTellWhatWasFound) {
    struct row {
        std::uint32_t version, generation, mode;
        bool found;
        std::uint32_t want_version, want_generation, want_mode;
        const char* log;
    };
    const std::vector<row> rows = {
        {1, 1, 0, true, 1, 1, 0, nullptr},
        {1, 1, 1, true, 1, 1, 0, nullptr},
        {1, 2, 0, true, 1, 1, 0, nullptr},
        {3, 1, 0, true, 1, 1, 0, "Use ver 1 for requested version 3"},
        {1, 1, 2, false, 1, 1, 2, "Could not find any implents for rtmfpstack"},
    };
    const stack_registry registry = shipped();
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << r.version << "/" << r.generation << "/" << r.mode);
        rtmfptest::LogRecorder log;
        std::uint32_t version = r.version, generation = r.generation, mode = r.mode;
        const auto found = registry.select(version, generation, mode);
        EXPECT_EQ(found.has_value(), r.found);
        if (found) {
            EXPECT_EQ(found->core, &core_v1);
            EXPECT_EQ(found->interface, &interface_v1);
        }
        EXPECT_EQ(version, r.want_version);
        EXPECT_EQ(generation, r.want_generation);
        EXPECT_EQ(mode, r.want_mode);
        if (r.log) {
            EXPECT_EQ(log.containing(r.log).size(), 1u);
        }
        if (!r.log) {
            EXPECT_TRUE(log.containing("Use ver").empty());
        }
    }
}

TEST(StackRegistry, TiesGoToTheEarlierEntryAndAnEmptyCoreTableFindsNothing) {
    stack_registry registry;
    registry.cores[0][0] = {2, core_v2};
    registry.cores[0][1] = {4, core_v4};
    registry.cores[0][3] = {1, core_v1};  // behind the end marker: never seen
    std::uint32_t version = 3, generation = 1;
    EXPECT_EQ(registry.find_core(version, generation), &core_v2);
    EXPECT_EQ(version, 2u);

    rtmfptest::LogRecorder log;
    stack_registry empty;
    std::uint32_t mode = 0;
    version = 1;
    EXPECT_FALSE(empty.select(version, generation, mode).has_value());
    EXPECT_EQ(log.containing("Could not find any implents for rtmfpstack core").size(), 1u);
}

TEST(StackRegistry, GenerationTwoIsPreferredWhenAskedForAndPresent) {
    stack_registry registry = shipped();
    registry.cores[1][0] = {1, core_v4};
    std::uint32_t version = 1, generation = 2;
    EXPECT_EQ(registry.find_core(version, generation), &core_v4);
    EXPECT_EQ(generation, 2u);
    generation = 1;
    EXPECT_EQ(registry.find_core(version, generation), &core_v1);
}

}  // namespace
