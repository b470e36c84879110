#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/net/ServiceHosts.h"
#include "tests/support/TestSupport.h"

using namespace net;

namespace {

class ServiceHostsTest : public testing::Test {
protected:
    void SetUp() override { clearEnvironment(); }
    void TearDown() override {
        clearEnvironment();
        ServiceHosts::shared().reload();
    }
    static void clearEnvironment() {
        unsetenv("WN_HOSTS_FILE");
        unsetenv("WN_HOST_BASE");
        for (auto host : ServiceHosts::allHosts()) unsetenv(ServiceHosts::environmentName(host));
    }
    testsupport::TempDir dir;
};

}  // namespace

TEST_F(ServiceHostsTest, DefaultsPointAtLoopback) {
    auto& hosts = ServiceHosts::shared();
    hosts.reload();
    for (auto host : ServiceHosts::allHosts()) {
        std::string value = hosts.get(host);
        EXPECT_TRUE(value.rfind("http://127.0.0.1:", 0) == 0 || value.rfind("127.0.0.1", 0) == 0) << value;
    }
    EXPECT_EQ(hosts.get(ServiceHost::StaticData), "http://127.0.0.1:8080");
    EXPECT_TRUE(hosts.loadError().empty());
}

TEST_F(ServiceHostsTest, FileThenEnvironmentThenCallsOverride) {
    auto file = dir / "hosts.json";
    testsupport::writeFile(file, R"({"base": "http://127.0.0.2:7000/", "user": "http://127.0.0.3:7001",
                                     "chatTcp": "127.0.0.4:7002", "cdn": 5})");
    setenv("WN_HOSTS_FILE", file.c_str(), 1);
    setenv("WN_HOST_CHAT_HISTORY", "http://127.0.0.5:7003/", 1);
    auto& hosts = ServiceHosts::shared();
    hosts.reload();
    EXPECT_EQ(hosts.get(ServiceHost::StaticData), "http://127.0.0.2:7000");
    EXPECT_EQ(hosts.get(ServiceHost::StreamSchedulingStaging), "http://127.0.0.2:7000");
    EXPECT_EQ(hosts.get(ServiceHost::SupportWebSocket), "127.0.0.2:7000");
    EXPECT_EQ(hosts.get(ServiceHost::User), "http://127.0.0.3:7001");
    EXPECT_EQ(hosts.get(ServiceHost::ChatTcp), "127.0.0.4:7002");
    EXPECT_EQ(hosts.get(ServiceHost::ChatHistory), "http://127.0.0.5:7003");
    EXPECT_EQ(hosts.get(ServiceHost::Cdn), "http://127.0.0.2:7000");  // a non-text entry is refused
    EXPECT_NE(hosts.loadError().find("cdn"), std::string::npos);

    hosts.setBase("http://127.0.0.1:9999");
    EXPECT_EQ(hosts.get(ServiceHost::User), "http://127.0.0.1:9999");
    EXPECT_EQ(hosts.get(ServiceHost::OpenInterface), "http://127.0.0.1:9999");
    EXPECT_EQ(hosts.get(ServiceHost::SupportWebSocket), "127.0.0.1:9999");
    EXPECT_EQ(hosts.get(ServiceHost::ChatTcp), "127.0.0.4:7002");  // not an HTTP host
}

TEST_F(ServiceHostsTest, BrokenFileIsReportedAndLeavesTheDefaults) {
    auto file = dir / "hosts.json";
    testsupport::writeFile(file, "{\"static\": ");
    setenv("WN_HOSTS_FILE", file.c_str(), 1);
    setenv("WN_HOST_BASE", "http://127.0.0.7:1234", 1);
    auto& hosts = ServiceHosts::shared();
    hosts.reload();
    EXPECT_NE(hosts.loadError().find("not a JSON object"), std::string::npos);
    EXPECT_EQ(hosts.get(ServiceHost::StaticData), "http://127.0.0.7:1234");
    EXPECT_EQ(hosts.get(ServiceHost::ChatTcp), "127.0.0.1:9001");
}
