#include "engine/core/common/GlobalConfigure.h"

#include <gtest/gtest.h>

namespace core::common {
namespace {

class GlobalConfigureTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(GlobalConfigure::Create()); }
    void TearDown() override { GlobalConfigure::Destroy(); }
};

TEST_F(GlobalConfigureTest, SecondCreateKeepsTheFirstInstance) {
    GlobalConfigure* first = GlobalConfigure::Instance();
    EXPECT_FALSE(GlobalConfigure::Create());
    EXPECT_EQ(GlobalConfigure::Instance(), first);
}

TEST_F(GlobalConfigureTest, ReadsFlatDottedKeysLeniently) {
    json::Value parameters;
    parameters["core.entrance.hlsServer.port"] = "6991";
    parameters["core.data.directory"] = "/tmp/data";
    *GlobalConfigure::Instance() = parameters;
    parameters["core.data.directory"] = "changed";  // the store holds its own copy

    const GlobalConfigure& config = *GlobalConfigure::Instance();
    EXPECT_EQ(config.find("core.entrance.hlsServer.port").asInt(), 6991);
    EXPECT_EQ(config.find("core.data.directory").asString(), "/tmp/data");
    EXPECT_EQ(config.find("logic.channel.channelCapacity").asInt(), 0);
    EXPECT_FALSE(config.isMember("logic.channel.channelCapacity"));
    EXPECT_EQ(config.get("logic.channel.channelCapacity", 3).asInt(), 3);
    EXPECT_EQ(&config.find("core").find("entrance"), &json::Value::null);  // keys are not paths
}

}  // namespace
}  // namespace core::common
