#include <gtest/gtest.h>

#include <cmath>

#include <nlohmann/json.hpp>

#include "Classes/Helpers/WNUtitiesMethod.h"
#include "NetworkService/API/WNConfigAPI.h"
#include "NetworkService/API/WNDeviceInfoHeader.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/RunLoop.h"
#include "platform/net/ServiceHosts.h"
#include "tests/app/AppTestSupport.h"
#include "tests/app/RequestRecorder.h"
#include "tests/apps/DemoServiceProcess.h"
#include "tests/support/TestSupport.h"

namespace {

using Recorder = apptest::RequestRecorder;

// The header value of one logged request, case-insensitively by name.
std::string loggedHeader(const nlohmann::json& line, const std::string& name) {
    for (auto& [key, value] : line.at("headers").items()) {
        if (strcasecmp(key.c_str(), name.c_str()) == 0) return value.get<std::string>();
    }
    return {};
}

// Python's own query parser reads the header value back.
nlohmann::json parseWithPython(const std::string& value, const testsupport::TempDir& dir) {
    testsupport::writeFile(dir / "header.txt", value);
    std::string output;
    std::string command =
        "python3 -c 'import sys, json, urllib.parse; "
        "v = open(sys.argv[1], encoding=\"utf-8\").read(); "
        "print(json.dumps(urllib.parse.parse_qs(v, keep_blank_values=True, strict_parsing=True)))' " +
        (dir / "header.txt").string();
    EXPECT_EQ(testsupport::runCommand(command, &output), 0);
    return nlohmann::json::parse(output);
}

class DeviceInfoHeaderTest : public testing::Test {
protected:
    void SetUp() override { apptest::resetAppState(); }
    void TearDown() override {
        foundation::Device::resetForTesting();
        net::ServiceHosts::shared().reload();
        apptest::resetAppState();
    }
};

TEST_F(DeviceInfoHeaderTest, EveryGetCarriesCallerAndTheNineFieldsEscaped) {
    appstest::DemoServiceProcess service;
    ASSERT_TRUE(service.started());
    net::ServiceHosts::shared().setBase(service.baseUrl());

    auto facts = foundation::Device::current();
    facts.name = "Ann's iPad & co=1\r\nX-Evil: yes 中文";
    facts.systemVersion = "9.3&x=1";
    foundation::Device::setCurrentForTesting(facts);

    auto recorder = std::make_shared<Recorder>();
    auto api = WNRequest::createRequestWithDelegate<WNConfigAPI>(recorder);
    double sentAfter = foundation::Date::now().secondsSince1970;
    api->start();
    // Generous bounds: a machine busy with parallel builds answers late, not never.
    ASSERT_TRUE(testsupport::runMainUntil([&] { return recorder->calls() > 0; }, 60));
    double answeredBy = foundation::Date::now().secondsSince1970;
    auto line = nlohmann::json::parse(service.logLine(0, 30));

    EXPECT_EQ(line.at("params").at("caller"), "1014");
    EXPECT_EQ(loggedHeader(line, "X-Evil"), "");
    std::string header = loggedHeader(line, "DEVICE_INFO");
    ASSERT_FALSE(header.empty());

    testsupport::TempDir dir;
    auto fields = parseWithPython(header, dir);
    ASSERT_EQ(fields.size(), 9u) << header;
    auto field = [&](const char* name) { return fields.at(name).at(0).get<std::string>(); };
    EXPECT_EQ(field("buildModel"), facts.model);
    EXPECT_EQ(field("buildVersion"), "9.3&x=1");
    EXPECT_EQ(field("systemName"), "iPad");
    EXPECT_EQ(field("deviceId"), WNUtitiesMethod::keyChainValue());
    EXPECT_EQ(field("deviceName"), facts.name);
    EXPECT_EQ(field("clientVersion"), "1.0.0");
    EXPECT_EQ(field("clientName"), "Korvanta");
    EXPECT_EQ(field("clientBuild"), "1");
    auto sentAt = foundation::DateFormatter("yyyyMMddHHmmss").date(field("nowTime"));
    ASSERT_TRUE(sentAt.has_value());
    // The header's time (whole seconds) lies between the start and the answer,
    // however slowly a busy machine got there.
    EXPECT_GE(sentAt->secondsSince1970, std::floor(sentAfter));
    EXPECT_LE(sentAt->secondsSince1970, answeredBy);
}

TEST_F(DeviceInfoHeaderTest, NowTimeChangesOtherFieldsStay) {
    auto first = WNDeviceInfoHeader::getDefaultHeader();
    foundation::Clock::useVirtual();
    foundation::RunLoop::main().advance(1.0);
    auto second = WNDeviceInfoHeader::getDefaultHeader();
    auto cut = [](const std::string& header) { return header.substr(0, header.find("&nowTime=")); };
    EXPECT_EQ(cut(first), cut(second));
    EXPECT_NE(first, second);
}

}  // namespace
