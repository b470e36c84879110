#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include <nlohmann/json.hpp>

#include "QMMediaPlayerKit/Classes/Core/QMMediaApiStatus.h"
#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayerConfiguration.h"
#include "QMMediaPlayerKit/Classes/Core/QMMediaStreamSchedulingMetadata.h"
#include "QMMediaPlayerKit/Classes/Core/QMMediaStreamSchedulingMetadataFetcher.h"
#include "platform/net/ServiceHosts.h"
#include "tests/apps/DemoServiceProcess.h"
#include "tests/player/PlayerTestSupport.h"

namespace {

using nlohmann::json;
using Fetcher = QMMediaStreamSchedulingMetadataFetcher;

// What the completions of one fetcher delivered.
struct Answers {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::pair<std::optional<net::Error>, Fetcher::Metadata>> delivered;

    Fetcher::Completion completion() {
        return [this](const std::optional<net::Error>& error, const Fetcher::Metadata& metadata) {
            std::lock_guard lock(mutex);
            delivered.emplace_back(error, metadata);
            changed.notify_all();
        };
    }
    bool waitFor(size_t count, double seconds = 15) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::duration<double>(seconds),
                                [&] { return delivered.size() >= count; });
    }
};

class FetcherTest : public playertest::RegisteredKitTest {
protected:
    void SetUp() override {
        RegisteredKitTest::SetUp();
        ASSERT_TRUE(demo.started());
        net::ServiceHosts::shared().set(net::ServiceHost::StreamScheduling, demo.baseUrl());
        net::ServiceHosts::shared().set(net::ServiceHost::StreamSchedulingStaging, demo.baseUrl());
    }

    // The one answer of a request; fails the test when none came.
    std::pair<std::optional<net::Error>, Fetcher::Metadata> fetch(const std::string& identifier,
                                                                  QMMediaStreamType type) {
        Answers answers;
        fetcher.fetchStreamSchedulingMetadataWithID(identifier, type, net::HttpParameters{{"uid", "u-1"}},
                                                    answers.completion());
        EXPECT_TRUE(answers.waitFor(1)) << identifier;
        std::lock_guard lock(answers.mutex);
        if (answers.delivered.empty()) return {};
        return answers.delivered.front();
    }
    json seen(size_t index) { return json::parse(demo.logLine(index)); }

    appstest::DemoServiceProcess demo;
    Fetcher fetcher;
};

TEST_F(FetcherTest, LiveRequestCarriesTheApplicationsParametersAndDeviceHeader) {
    configuration->isRelease = false;
    configuration->token = "tok&en=1";
    auto [error, metadata] = fetch("live-9", QMMediaStreamTypeLive);
    ASSERT_FALSE(error) << error->description();
    const json request = seen(0);
    EXPECT_EQ(request["path"], "/sms/app/v1/play2/live");
    const json expected = {{"splatid", "1051127002"},
                           {"platid", "10"},
                           {"terminal", "141009"},
                           {"caller", "1014"},
                           {"hwtype", "ipad"},
                           {"env", "staging"},
                           {"liveid", "live-9"},
                           {"flag", "80261935471kqz"},
                           {"token", "tok&en=1"},
                           {"version", "1.0"},
                           {"from", "8"},
                           {"ostype", "un"},
                           {"termid", "2"},
                           {"uid", "u-1"},
                           {"devicekey", Fetcher::deviceIdentifier()}};
    EXPECT_EQ(request["params"], expected);
    const std::string header = request["headers"].value("DEVICE_INFO", "");
    const char* fields[] = {"buildModel=",     "&buildVersion=", "&systemName=",  "&deviceId=", "&deviceName=",
                            "&clientVersion=", "&clientName=",   "&clientBuild=", "&nowTime="};
    size_t at = 0;
    for (const char* field : fields) {
        at = header.find(field, at);
        ASSERT_NE(at, std::string::npos) << field << " in " << header;
    }
    EXPECT_EQ(std::count(header.begin(), header.end(), '&'), 8) << header;
}

TEST_F(FetcherTest, ReleaseModeSendsNoEnvironmentAndNoEmptyToken) {
    fetch("v-1", QMMediaStreamTypeVOD);
    const json vod = seen(0)["params"];
    EXPECT_EQ(vod["tss"], "m3u8");
    EXPECT_EQ(vod["vtype"], "58,21,13,22,51,52");
    EXPECT_EQ(vod["splatid"], "1606");
    EXPECT_FALSE(vod.contains("env"));
    configuration->liveStreamFlag = "flag-from-settings";
    fetch("live-1", QMMediaStreamTypeLive);
    EXPECT_FALSE(seen(1)["params"].contains("token"));
    EXPECT_EQ(seen(1)["params"]["flag"], "flag-from-settings");
    fetch("ch-1", QMMediaStreamTypeStation);
    const json station = seen(2)["params"];
    EXPECT_EQ(station["clientId"], "1051127002");
    EXPECT_EQ(station["channelId"], "ch-1");
    EXPECT_FALSE(station.contains("splatid") || station.contains("platid"));
}

TEST_F(FetcherTest, ValuesWithUrlCharactersCannotAddParameters) {
    auto [error, metadata] = fetch("a&vid=b#c d=e", QMMediaStreamTypeVOD);
    const json params = seen(0)["params"];
    EXPECT_EQ(params["vid"], "a&vid=b#c d=e");
    EXPECT_EQ(params.size(), 12u) << params.dump();
}

TEST_F(FetcherTest, FixturesGiveEachKindsStreamList) {
    struct Case {
        const char* identifier;
        QMMediaStreamType type;
        std::vector<std::string> qualities;
    };
    const Case cases[] = {
        {"demo", QMMediaStreamTypeVOD, {"mp4_1300", "mp4_800", "mp4_350", "mp4_180"}},
        {"demo-live", QMMediaStreamTypeLive, {"flv_1080p3m", "flv_1000", "flv_350"}},
        {"station-1", QMMediaStreamTypeStation, {"flv_720p", "flv_1000"}},
    };
    for (const Case& c : cases) {
        auto [error, metadata] = fetch(c.identifier, c.type);
        ASSERT_FALSE(error) << c.identifier;
        ASSERT_TRUE(metadata && metadata->availableQualifiedStreamItems());
        std::vector<std::string> names;
        for (const auto& item : *metadata->availableQualifiedStreamItems()) {
            names.push_back(item->qualityName());
            ASSERT_TRUE(item->preferredSchedulingStreamURL()) << item->qualityName();
            EXPECT_EQ(item->preferredSchedulingStreamURL()->rfind(demo.baseUrl() + "/cdn/gslb/", 0), 0u);
        }
        EXPECT_EQ(names, c.qualities) << c.identifier;
        EXPECT_EQ(metadata->status, 10000);
    }
}

TEST_F(FetcherTest, FailuresMapToTheKitsCodesAndLeaveARecord) {
    std::vector<QMMediaApiStatus> records;
    std::mutex recordsMutex;
    QMMediaApiStatusReporter::setReceiver([&](const QMMediaApiStatus& status) {
        std::lock_guard lock(recordsMutex);
        records.push_back(status);
    });
    fetcher.setTimeoutInterval(1);
    struct Case {
        const char* identifier;
        long code;
        const char* domain;
    };
    const Case cases[] = {
        {"missing", 30, Fetcher::kErrorDomain}, {"empty-data", 31, Fetcher::kErrorDomain},
        {"array", 32, Fetcher::kErrorDomain},   {"not-json", 23, net::kJSONErrorDomain},
        {"late", 20, net::kURLErrorDomain},
    };
    for (const Case& c : cases) {
        auto [error, metadata] = fetch(c.identifier, QMMediaStreamTypeLive);
        ASSERT_TRUE(error) << c.identifier;
        EXPECT_EQ(error->code, c.code) << c.identifier;
        EXPECT_EQ(error->domain, c.domain) << c.identifier;
        EXPECT_FALSE(metadata);
    }
    QMMediaApiStatusReporter::setReceiver(nullptr);
    ASSERT_EQ(records.size(), std::size(cases));
    for (const auto& record : records) {
        EXPECT_EQ(record.name, "视频直播接口");
        EXPECT_EQ(record.resultType, QMMediaApiStatus::Failure);
    }
    EXPECT_EQ(records[0].returnCode, 404);
    EXPECT_EQ(records[1].returnCode, 200);
    EXPECT_EQ(records[4].returnCode, net::URLError::TimedOut);
}

TEST_F(FetcherTest, DefaultTimeoutIsTenSeconds) { EXPECT_EQ(Fetcher::kDefaultTimeoutSeconds, 10); }

TEST_F(FetcherTest, RefusedConnectionGivesTheOtherTransportCode) {
    net::ServiceHosts::shared().set(net::ServiceHost::StreamScheduling, "http://127.0.0.1:1");
    auto [error, metadata] = fetch("v", QMMediaStreamTypeVOD);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain, net::kURLErrorDomain);
    EXPECT_EQ(error->code, 22);
}

TEST_F(FetcherTest, SecondRequestCancelsTheFirstAndOnlyTheSecondAnswers) {
    Answers answers;
    fetcher.fetchStreamSchedulingMetadataWithID("late", QMMediaStreamTypeLive, std::nullopt, answers.completion());
    ASSERT_FALSE(demo.logLine(0).empty()) << "the first request reached the service";
    fetcher.fetchStreamSchedulingMetadataWithID("demo-live", QMMediaStreamTypeLive, std::nullopt, answers.completion());
    ASSERT_TRUE(answers.waitFor(1));
    EXPECT_FALSE(answers.waitFor(2, 1.5)) << "the cancelled request answered too";
    std::lock_guard lock(answers.mutex);
    ASSERT_EQ(answers.delivered.size(), 1u);
    EXPECT_FALSE(answers.delivered[0].first);
    ASSERT_TRUE(answers.delivered[0].second);
    EXPECT_EQ(answers.delivered[0].second->type(), QMMediaStreamTypeLive);
}

TEST_F(FetcherTest, NothingIsSentWithoutAnIdentifierOrKind) {
    Answers answers;
    fetcher.fetchStreamSchedulingMetadataWithID(std::nullopt, QMMediaStreamTypeVOD, std::nullopt, answers.completion());
    fetcher.fetchStreamSchedulingMetadataWithID("v", 0, std::nullopt, answers.completion());
    EXPECT_FALSE(answers.waitFor(1, 0.5));
    EXPECT_EQ(demo.logLine(0, 0.2), "");
}

TEST_F(FetcherTest, TokenAndDeviceKeyNeverReachTheDailyLog) {
    configuration->token = "secret-token-value";
    fetch("demo-live", QMMediaStreamTypeLive);
    fetch("late-for-log", QMMediaStreamTypeLive);
    const std::string text = playertest::dailyLogText(configuration->logMessageFileDirectoryPath);
    EXPECT_NE(text.find("Will request for facade server"), std::string::npos) << text;
    EXPECT_NE(text.find("token=***"), std::string::npos);
    EXPECT_EQ(text.find("secret-token-value"), std::string::npos) << text;
    EXPECT_EQ(text.find(Fetcher::deviceIdentifier()), std::string::npos) << text;
}

}  // namespace
