#include <gtest/gtest.h>

#include "engine/core/common/GlobalConfigure.h"
#include "engine/core/supernode/Enviroment.h"
#include "engine/entrance/MainService.h"
#include "engine/tools/upnp/MapSettings.h"
#include "tests/support/TestSupport.h"

namespace {

using core::entrance::MainService;

// Parses without starting anything.
class ParsingService : public MainService {
public:
    explicit ParsingService(const std::string& file) { startupFile = file; }
    const json::Value& Parse(const std::string& text) {
        ParseParams(text);
        return GetParams();
    }
};

class MainServiceParamsTest : public ::testing::Test {
protected:
    testsupport::TempDir dir_;
    ParsingService service_{(dir_ / "rvn.config").string()};
};

// A value that is not a port is a problem, never some other port: none is
// read modulo 65536 or up to its first letter.
TEST_F(MainServiceParamsTest, PortComesFromPortElseHttpPortElseZero) {
    const struct {
        const char* text;
        int port;
        bool bad;
    } cases[] = {
        {"port=7000&http_port=8000", 7000, false},
        {"http_port=8000", 8000, false},
        {"app_id=3", 0, false},
        {"  PORT =  7000 ", 7000, false},
        {"port=65535", 65535, false},
        {"port=abc", 0, true},
        {"port=80abc", 0, true},
        {"port=99999", 0, true},
        {"port=4294967297", 0, true},
        {"port=&http_port=8000", 0, true},
        {"http_port=-1", 0, true},
    };
    for (const auto& c : cases) {
        ParsingService service((dir_ / "none").string());
        EXPECT_EQ(service.Parse(c.text).find("core.entrance.hlsServer.port").asInt(), c.port) << c.text;
        EXPECT_EQ(service.Parse(c.text).find("core.entrance.hlsServer.port").type(), json::intValue);
        EXPECT_EQ(!service.StartupTextProblem(c.text).empty(), c.bad) << c.text;
    }
}

TEST_F(MainServiceParamsTest, NamesMapToKeysAndValuesAreDecodedText) {
    const json::Value& params = service_.Parse(
        "DATA_DIR=%2Ftmp%2Frvn&log_tag=a+b&uuid&app_id=4000&Channel_Max_Count=5&unknown=1&"
        "=empty&log_level=6&log_level=7");
    EXPECT_EQ(params.find("core.data.directory").asString(), "/tmp/rvn");
    EXPECT_EQ(params.find("log.tag").asString(), "a b");
    EXPECT_TRUE(params.isMember("core.uuid"));
    EXPECT_EQ(params.find("core.uuid").asString(), "");
    EXPECT_EQ(params.find("core.envoriment.externalAppId").type(), json::stringValue);
    EXPECT_EQ(params.find("logic.channel.channelCapacity").asString(), "5");
    EXPECT_EQ(params.find("log.level").asString(), "7") << "later pairs win";
    EXPECT_FALSE(params.isMember("unknown"));
    EXPECT_FALSE(params.isMember(""));
}

TEST_F(MainServiceParamsTest, FirstLineOfTheStartupFileWins) {
    testsupport::writeFile(dir_ / "rvn.config", "  port=7100&log_level=8  \nport=7200\n");
    const json::Value& params = service_.Parse("port=7000&log_level=6&app_id=9");
    EXPECT_EQ(params.find("core.entrance.hlsServer.port").asInt(), 7100);
    EXPECT_EQ(params.find("log.level").asString(), "8");
    EXPECT_EQ(params.find("core.envoriment.externalAppId").asString(), "9");
    EXPECT_EQ(service_.GetLocalParams(), "port=7100&log_level=8");
}

TEST_F(MainServiceParamsTest, EmptyOrMissingStartupFileIsIgnored) {
    testsupport::writeFile(dir_ / "rvn.config", "\n");
    EXPECT_EQ(service_.Parse("port=7000").find("core.entrance.hlsServer.port").asInt(), 7000);
    EXPECT_EQ(service_.GetLocalParams(), "");
}

TEST_F(MainServiceParamsTest, PartnerOptionsChooseARootDomainThatRootDomainOverrides) {
    struct Case {
        const char* text;
        const char* domain;  // null: no root domain set
    };
    const Case cases[] = {
        {"partner_a=1", MainService::kPartnerDomainA},
        {"partner_b=1", MainService::kPartnerDomainB},
        {"partner_a=1&partner_b=1", MainService::kPartnerDomainB},
        {"partner_a=1&partner_b=0", nullptr},
        {"partner_a=true", nullptr},
        {"partner_a=1&root_domain=hk", "hk"},
    };
    for (const Case& c : cases) {
        ParsingService service((dir_ / "none").string());
        const json::Value& params = service.Parse(c.text);
        if (c.domain == nullptr) {
            EXPECT_FALSE(params.isMember("core.envoriment.rootDomain")) << c.text;
        } else {
            EXPECT_EQ(params.find("core.envoriment.rootDomain").asString(), c.domain) << c.text;
        }
    }
}

TEST_F(MainServiceParamsTest, SetParamSurvivesParsing) {
    service_.SetParam("core.envoriment.externalAppPackageName", "pkg");
    const json::Value& params = service_.Parse("port=1");
    EXPECT_EQ(params.find("core.envoriment.externalAppPackageName").asString(), "pkg");
}

// Engines on one machine each reach their own services, and port mapping
// with a share server other peers can reach is a start-up choice.
TEST_F(MainServiceParamsTest, ServiceHostsPortMappingAndTheShareAddressAreStartupNames) {
    using core::supernode::Enviroment;
    core::supernode::Enviroment environment;
    environment.Load(service_.Parse("app_id=4000"));
    for (const auto& host : Enviroment::kServiceHostNames) {
        EXPECT_EQ(environment.GetServiceHost(host.serviceKey), host.serviceKey) << "default of " << host.startupName;
    }
    EXPECT_EQ(environment.GetSettings().shareAddress, "");

    const json::Value& params = service_.Parse(
        "log_host=127.0.0.1:9101&stat_host=127.0.0.1:9103&scheduler_host=127.0.0.1:9109&"
        "live_scheduler_host=127.0.0.1:9108&upnp=1&share_address=0.0.0.0&root_domain=partner-a.test");
    environment.Load(params);
    EXPECT_EQ(environment.GetServiceHost(Enviroment::kLogHost), "127.0.0.1:9101");
    EXPECT_EQ(environment.GetServiceHost(Enviroment::kStatisticsHost), "127.0.0.1:9103");
    EXPECT_EQ(environment.GetServiceHost(Enviroment::kSchedulerHost), "127.0.0.1:9109");
    EXPECT_EQ(environment.GetServiceHost(Enviroment::kLiveSchedulerHost), "127.0.0.1:9108");
    EXPECT_EQ(environment.GetServiceHost(Enviroment::kTrackerHost), "127.0.0.2:7104") << "the host set still applies";
    EXPECT_EQ(environment.GetSettings().shareAddress, "0.0.0.0");

    core::common::GlobalConfigure::Create();
    core::common::GlobalConfigure::Instance()->Assign(params);
    EXPECT_TRUE(tools::upnp::MapSettings::FromConfigure().enabled);
    core::common::GlobalConfigure::Instance()->Assign(service_.Parse("upnp=0"));
    EXPECT_FALSE(tools::upnp::MapSettings::FromConfigure().enabled);
    core::common::GlobalConfigure::Destroy();
}

}  // namespace
