#include <gtest/gtest.h>

#include <cstdlib>

#include "analytics/DataInfo.pb.h"
#include "analytics/WNProtobuf.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/PlistSerialization.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Sandbox.h"
#include "platform/net/HttpTask.h"
#include "platform/net/ServiceHosts.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/TestSupport.h"

namespace {

using Dictionary = foundation::PropertyList::Dictionary;
using nettest::LoopbackHttpServer;

const char* kDeviceId = "6D4E0C2A-1B3F-4A5C-9D8E-7F6A5B4C3D2E";

class WNProtobufTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("WN_HOME", home.path().c_str(), 1);
        foundation::Device::resetForTesting();
        WNProtobuf::setDeviceIdSource([] { return std::string(kDeviceId); });
        useServer(server);
    }
    void TearDown() override {
        WNProtobuf::setDeviceIdSource(nullptr);
        net::ServiceHosts::shared().reload();
        foundation::RunLoop::main().resetForTesting();
        foundation::Clock::useReal();
        unsetenv("WN_HOME");
    }

    static void useServer(const LoopbackHttpServer& host) {
        std::string base = host.url("/");
        base.pop_back();
        net::ServiceHosts::shared().set(net::ServiceHost::OpenInterface, base);
    }
    static std::filesystem::path reportFile() {
        return foundation::Sandbox::documentsDirectory() / "ProtobufReport.plist";
    }
    // Runs the main loop until the reporter's upload has been answered.
    static bool settled(const std::shared_ptr<WNProtobuf>& reporter) {
        return testsupport::runMainUntil([&] { return !reporter->myTask() || reporter->myTask()->isFinished(); }, 10);
    }
    std::shared_ptr<WNProtobuf> reportNow() {
        auto reporter = WNProtobuf::reportApplicationDelay(false);
        EXPECT_TRUE(settled(reporter));
        return reporter;
    }

    testsupport::TempDir home;
    LoopbackHttpServer::Reply reply{200, "application/json", R"({"code":"200","msg":"ok"})"};
    LoopbackHttpServer server{[this](const LoopbackHttpServer::Request&) { return reply; }};
};

TEST_F(WNProtobufTest, FirstRunPostsTheMessageAndStoresTheSevenKeysOnceAccepted) {
    reportNow();
    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].target, "/dp/proto/writeDataInfo.do");
    EXPECT_EQ(requests[0].headers.get("Content-Type"), "application/x-protobuf");
    ASSERT_FALSE(requests[0].body.empty());
    EXPECT_EQ(requests[0].body[0], 10) << "uuid, field 1, comes first";

    // protoc reads the body with the schema; the message names the vendor id.
    auto body = home / "body.bin";
    testsupport::writeFile(body, requests[0].body);
    std::string decoded;
    ASSERT_EQ(testsupport::runCommand(std::string("protoc --decode=deviceinfo.DataInfoEntity -I ") +
                                          WN_ANALYTICS_PROTO_DIR + " DataInfo.proto < '" + body.string() + "'",
                                      &decoded),
              0);
    const auto device = foundation::Device::current();
    const auto& bundle = foundation::Bundle::main();
    std::string expected = "uuid: \"" + device.identifierForVendor + "\"\nidfa: \"" + device.advertisingIdentifier +
                           "\"\nsystemVersion: \"" + device.systemVersion + "\"\nappVersion: \"" +
                           bundle.shortVersion() + "\"\nterminalType: \"" + device.model + "\"\nplatform: \"" +
                           device.systemName + "\"\nbuildId: \"" + bundle.bundleIdentifier() + "\"\n";
    EXPECT_EQ(decoded, expected);

    // python's plistlib reads the stored file with its seven keys.
    ASSERT_TRUE(testsupport::runMainUntil([] { return std::filesystem::exists(reportFile()); }));
    std::string keys;
    ASSERT_EQ(testsupport::runCommand("python3 -c \"import plistlib,sys; d=plistlib.load(open(sys.argv[1],'rb')); "
                                      "print(' '.join(sorted(d)), d['uuid'], d['appVersion'])\" '" +
                                          reportFile().string() + "'",
                                      &keys),
              0);
    EXPECT_EQ(keys, "adId appVersion bundleId model systemName systemVersion uuid " + std::string(kDeviceId) + " " +
                        bundle.shortVersion() + "\n");

    // Nothing changed: the next run sends nothing.
    reportNow();
    EXPECT_EQ(server.requests().size(), 1u);
}

TEST_F(WNProtobufTest, OnlyAChangedStoredValueCallsForAReport) {
    reportNow();
    ASSERT_TRUE(testsupport::runMainUntil([] { return std::filesystem::exists(reportFile()); }));
    auto vendorChanged = foundation::Device::current();
    vendorChanged.identifierForVendor = "11111111-2222-4333-8444-555555555555";
    foundation::Device::setCurrentForTesting(vendorChanged);
    EXPECT_FALSE(WNProtobuf::reportApplicationDelay(false)->myTask()) << "the vendor id is not compared";

    auto stored = foundation::PlistSerialization::readFile(reportFile());
    ASSERT_TRUE(stored && stored->dictionaryValue());
    struct Case {
        const char* what;
        std::function<void(Dictionary&)> change;
        bool due;
    };
    const Case cases[] = {
        {"an update of the app version", [](Dictionary& d) { d["appVersion"] = "0.9"; }, true},
        {"a stored value that is not text", [](Dictionary& d) { d["model"] = 1; }, true},
        {"a stored key the device no longer has", [](Dictionary& d) { d["carrier"] = "x"; }, true},
        {"a key the file lacks", [](Dictionary& d) { d.erase("bundleId"); }, false},
    };
    for (const auto& c : cases) {
        Dictionary changed = *stored->dictionaryValue();
        c.change(changed);
        ASSERT_TRUE(WNProtobuf::saveInPlist(changed));
        WNProtobuf reporter;
        reporter.run(true);
        EXPECT_EQ(reporter.needReport(), c.due) << c.what;
    }
    testsupport::writeFile(reportFile(), "not a property list");
    WNProtobuf reporter;
    reporter.run(true);
    EXPECT_TRUE(reporter.needReport()) << "an unreadable file means a report is due";
}

TEST_F(WNProtobufTest, OnlyAnAcceptingReplyIsStored) {
    // A second host that a redirect points at: the report must never reach it.
    LoopbackHttpServer elsewhere([](const LoopbackHttpServer::Request&) {
        return LoopbackHttpServer::Reply{200, "application/json", R"({"code":"200"})"};
    });
    struct Case {
        const char* what;
        LoopbackHttpServer::Reply reply;
        bool stored;
    };
    const Case cases[] = {
        {"code as text", {200, "application/json", R"({"code":"200"})"}, true},
        {"code as number", {200, "application/json", R"({"code":200})"}, true},
        {"another code", {200, "application/json", R"({"code":"500"})"}, false},
        {"no code", {200, "application/json", R"({"msg":"ok"})"}, false},
        {"a fragment", {200, "application/json", R"("200")"}, false},
        {"not JSON", {200, "text/html", "<html>200</html>"}, false},
        {"no data", {200, "application/json", ""}, false},
        {"a server error", {500, "application/json", R"({"code":"200"})"}, false},
    };
    for (const auto& c : cases) {
        std::filesystem::remove(reportFile());
        reply = c.reply;
        reportNow();
        testsupport::runMainUntil([] { return false; }, 0.05);
        EXPECT_EQ(std::filesystem::exists(reportFile()), c.stored) << c.what;
    }

    std::filesystem::remove(reportFile());
    reply = {307, "text/plain", "", 0, {}};
    reply.headers.set("Location", elsewhere.url("/dp/proto/writeDataInfo.do"));
    reportNow();
    EXPECT_TRUE(elsewhere.requests().empty());
    EXPECT_FALSE(std::filesystem::exists(reportFile()));
}

TEST_F(WNProtobufTest, ADelayedReportWaitsAMinuteUnlessAnImmediateRunOvertakesIt) {
    foundation::Clock::useVirtual();
    auto reporter = WNProtobuf::reportApplicationDelay(true);
    foundation::RunLoop::main().advance(59);
    EXPECT_TRUE(server.requests().empty());
    foundation::RunLoop::main().advance(2);
    ASSERT_TRUE(testsupport::runMainUntil([&] { return server.requests().size() == 1; }));
    ASSERT_TRUE(settled(reporter));

    std::filesystem::remove(reportFile());
    auto overtaken = WNProtobuf::reportApplicationDelay(true);
    foundation::RunLoop::main().advance(30);
    overtaken->run(false);
    ASSERT_TRUE(settled(overtaken));
    foundation::RunLoop::main().advance(61);
    testsupport::runMainUntil([] { return false; }, 0.1);
    EXPECT_EQ(server.requests().size(), 2u) << "the overtaken timer never fires";
}

TEST_F(WNProtobufTest, WithoutAVendorIdentifierNothingIsSent) {
    auto facts = foundation::Device::current();
    facts.identifierForVendor.clear();
    foundation::Device::setCurrentForTesting(facts);
    auto reporter = reportNow();
    EXPECT_FALSE(reporter->myTask());
    EXPECT_TRUE(server.requests().empty());
}

}  // namespace
