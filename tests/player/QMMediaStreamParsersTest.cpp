#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "QMMediaPlayerKit/Classes/Core/QMMediaLiveStreamMetadataParser.h"
#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayRequest.h"
#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayerConfiguration.h"
#include "QMMediaPlayerKit/Classes/Core/QMMediaStationStreamMetadataParser.h"
#include "QMMediaPlayerKit/Classes/Core/QMMediaVODStreamMetadataParser.h"
#include "platform/foundation/Bundle.h"
#include "platform/security/Keychain.h"
#include "tests/player/PlayerTestSupport.h"

namespace {

using nlohmann::json;

std::vector<std::string> qualities(const QMMediaStreamSchedulingMetadata& metadata) {
    std::vector<std::string> names;
    for (const auto& item : *metadata.availableQualifiedStreamItems()) names.push_back(item->qualityName());
    return names;
}

class StreamParsersTest : public playertest::RegisteredKitTest {};

TEST_F(StreamParsersTest, LiveQualitiesSortHighestFirstEachWithItsOwnUrl) {
    const json data = json::parse(R"({"status": 10000, "liveStartTime": "2026-03-02 19:35:00", "infos": {
        "flv_350": {"code": 1, "url": "u350"}, "sd": {"code": 1, "url": "usd"},
        "flv_1080p3m": {"code": "0", "url": "u1080"}, "flv_1000": {"code": 1, "url": "u1000"}}})");
    auto metadata = QMMediaLiveStreamMetadataParser::parser()->parseMetadata(data);
    EXPECT_EQ(metadata->type(), 1002u);
    EXPECT_EQ(metadata->status, 10000);
    EXPECT_EQ(qualities(*metadata), (std::vector<std::string>{"flv_1080p3m", "flv_1000", "flv_350", "sd"}));
    const auto& items = *metadata->availableQualifiedStreamItems();
    EXPECT_EQ(items[0]->preferredSchedulingStreamURL(), "u1080");
    EXPECT_FALSE(items[0]->isPlayable());
    EXPECT_EQ(items[1]->preferredSchedulingStreamURL(), "u1000");
    EXPECT_TRUE(items[1]->isPlayable());
    EXPECT_EQ(items[2]->schedulingStreamURLs(), (std::vector<QMMediaSchedulingAddress>{{"", "u350"}}));

    // The start time reaches the items once the page sets the request's fields.
    EXPECT_FALSE(items[0]->liveStartTime());
    metadata->setResourceID("live-1");
    ASSERT_TRUE(items[0]->liveStartTime());
    EXPECT_DOUBLE_EQ(items[0]->liveStartTime()->secondsSince1970, 1772451300);  // 11:35 UTC
    EXPECT_EQ(items[3]->streamID(), "live-1");
    EXPECT_EQ(items[3]->type(), 1002u);
}

TEST_F(StreamParsersTest, OnDemandItemsPreferTheirMainUrl) {
    const json data = json::parse(R"({"status": 10000, "infos": {
        "mp4_350": {"code": 1, "mainUrl": "A", "backUrl0": "B"}, "mp4_1300": {"code": 1, "mainUrl": "C"},
        "mp4_800": {"code": 0, "backUrl0": "D"}}})");
    auto metadata = QMMediaVODStreamMetadataParser::parser()->parseMetadata(data);
    EXPECT_EQ(qualities(*metadata), (std::vector<std::string>{"mp4_1300", "mp4_800", "mp4_350"}));
    const auto& items = *metadata->availableQualifiedStreamItems();
    EXPECT_TRUE(items[2]->isPlayable());
    EXPECT_EQ(items[2]->preferredSchedulingStreamURL(), "A");
    EXPECT_EQ(items[2]->schedulingStreamURLs().size(), 2u);
    EXPECT_EQ(items[1]->preferredSchedulingStreamURL(), std::nullopt);
}

TEST_F(StreamParsersTest, StationRowsCarryThePlatformIdsAndDefaultStatus) {
    const json data =
        json::parse(R"({"rows": [{"rateType": "flv_1000", "streamName": "n", "streamUrl": "http://s/a?x=1"},
        {"rateType": "flv_720p", "streamName": "m"}]})");
    auto metadata = QMMediaStationStreamMetadataParser::parser()->parseMetadata(data);
    EXPECT_EQ(metadata->status, 10000);
    EXPECT_EQ(qualities(*metadata), (std::vector<std::string>{"flv_720p", "flv_1000"}));
    const auto& items = *metadata->availableQualifiedStreamItems();
    EXPECT_EQ(items[1]->preferredSchedulingStreamURL(), "http://s/a?x=1&splatid=1051127002&platid=10");
    EXPECT_EQ(items[1]->assignedStreamName(), "n");
    EXPECT_FALSE(items[1]->isPlayable());
    EXPECT_EQ(items[0]->preferredSchedulingStreamURL(), std::nullopt) << "a row without its URL has nothing to play";
}

TEST_F(StreamParsersTest, MissingOrMalformedListsGiveNoPlayableItems) {
    for (const char* text : {R"({"status": 10000})", R"({"infos": [1, 2], "rows": {"a": 1}})", "[]", "null"}) {
        const json data = json::parse(text);
        EXPECT_TRUE(
            QMMediaVODStreamMetadataParser::parser()->parseMetadata(data)->availableQualifiedStreamItems()->empty());
        EXPECT_TRUE(
            QMMediaLiveStreamMetadataParser::parser()->parseMetadata(data)->availableQualifiedStreamItems()->empty());
        EXPECT_TRUE(QMMediaStationStreamMetadataParser::parser()
                        ->parseMetadata(data)
                        ->availableQualifiedStreamItems()
                        ->empty());
    }
    auto odd = QMMediaVODStreamMetadataParser::parser()->parseMetadata(json::parse(R"({"infos": {"mp4_350": "x"}})"));
    ASSERT_EQ(odd->availableQualifiedStreamItems()->size(), 1u);
    EXPECT_EQ(odd->availableQualifiedStreamItems()->front()->preferredSchedulingStreamURL(), std::nullopt);
}

class PlayRequestTest : public playertest::RegisteredKitTest {};

TEST_F(PlayRequestTest, UserIdComesFromTheSettingsThenTheVirtualIdThenNothing) {
    configuration->uid = "12345";
    auto request = QMMediaPlayRequest::playRequestWithIdentifier("v1", 1001, "name", "999");
    EXPECT_EQ(request->uid, "12345");
    EXPECT_EQ(request->episodeid, "");
    EXPECT_EQ(request->channelEname, "");
    EXPECT_EQ(request->description(), "PlayRequest: \"name\" <VOD:v1>");

    configuration->uid = "";
    EXPECT_EQ(QMMediaPlayRequest::playRequestWithIdentifier("v1", 1001, "name", "999")->uid, std::nullopt);
    security::Keychain::shared().setPassword("virtual-7", foundation::Bundle::main().bundleIdentifier(), "kVirtualID");
    auto live = QMMediaPlayRequest::playRequestWithEpisode("l1", 1002, "match", "999", "ep-3");
    EXPECT_EQ(live->uid, "virtual-7");
    EXPECT_EQ(live->episodeid, "ep-3");
    security::Keychain::shared().deletePassword(foundation::Bundle::main().bundleIdentifier(), "kVirtualID");
}

}  // namespace
