#include "engine/entrance/StartupDefaults.h"

#include <gtest/gtest.h>

using core::entrance::StartupDefaults;

TEST(StartupDefaultsTest, AppendsOnlyMissingNamesInOrder) {
    struct Case {
        const char* text;
        const char* expected;
    };
    const Case cases[] = {
        {"port=7000&app_id=9", "port=7000&app_id=9&ostype=ios&hwtype=iPhone&log_type=3"},
        {"", "&app_id=4000&port=6990&ostype=ios&hwtype=iPhone&log_type=3"},
        // "http_port=" contains "port=": no default port is added.
        {"http_port=8000&app_id=1&ostype=a&hwtype=b", "http_port=8000&app_id=1&ostype=a&hwtype=b&log_type=3"},
        {"http_port=8000", "http_port=8000&app_id=4000&ostype=ios&hwtype=iPhone&log_type=3"},
        {"app_id=1&port=1&ostype=a&hwtype=b&log_type=0", "app_id=1&port=1&ostype=a&hwtype=b&log_type=0"},
    };
    for (const Case& c : cases) EXPECT_EQ(StartupDefaults::Apply(c.text), c.expected) << c.text;
}
