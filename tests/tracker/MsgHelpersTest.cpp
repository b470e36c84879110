#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "veltra_tracker_ios/src/TrackerHelpers.h"

using namespace veltra;

TEST(MsgHelpers, UuidIsCanonicalUpperCaseAndFresh) {
    const std::regex canonical("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}");
    std::set<std::string> seen;
    for (int i = 0; i < 1000; ++i) {
        std::string uuid = newUuidString();
        ASSERT_TRUE(std::regex_match(uuid, canonical)) << uuid;
        ASSERT_TRUE(seen.insert(uuid).second) << "repeated " << uuid;
    }
    EXPECT_EQ(replaceAll(newUuidString(), '-', "").size(), 32u);
}

TEST(MsgHelpers, ReplaceAllAndClock) {
    EXPECT_EQ(replaceAll("a-b--c-", '-', ""), "abc");
    EXPECT_EQ(replaceAll("", '-', "x"), "");
    EXPECT_EQ(replaceAll("a.b", '.', "::"), "a::b");
    int64_t before = int64_t(time(nullptr)) * 1000;
    int64_t now = currentTimeMs();
    EXPECT_GE(now, before);
    EXPECT_LT(now, before + 2000);
}
