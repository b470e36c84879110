/*
 * Checks how WNMatchPlaySource picks what a match plays and how that pick becomes a play request.
 * Each row of one table is imported as a match, forMatch chooses a source or none, and playRequest
 * must carry the chosen id and type on unchanged.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "Classes/Live/WNMatchPlaySource.h"
#include "NetworkService/Model/Match.h"
#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayRequest.h"
#include "tests/app/Live/LiveTestSupport.h"

namespace {

using nlohmann::json;

class WNMatchPlaySourceTest : public livetest::LiveStoreTest {};

// Which stream a match plays, by its state, and the request the kit gets.
TEST_F(WNMatchPlaySourceTest, PlayTableByMatchState) {
    struct Case {
        const char* name;
        json fields;
        std::optional<std::string> playerId;  // none: nothing to play
        QMMediaStreamType type;
        bool namesEpisode;  // a live request carries the episode id
    };
    // Two streams, so the live rows also show that the first one is taken.
    json lives = json::array({{{"liveId", "L1"}}, {{"liveId", "L2"}}});
    // State 3 plays the stream even when a vid is present, while state 0 ignores its vid. An empty
    // vid counts as missing, so recordedId "r7" is used, and the unknown state 5 is handled like
    // an ended match.
    const std::vector<Case> cases = {
        {"live", {{"liveStatus", 1}, {"isLive", true}, {"lives", lives}}, "L1", 1002, true},
        {"live again", {{"liveStatus", 3}, {"isLive", true}, {"lives", lives}, {"vid", "v"}}, "L1", 1002, true},
        {"live off the air", {{"liveStatus", 1}, {"isLive", false}, {"lives", lives}}, std::nullopt, 0, false},
        {"live without streams", {{"liveStatus", 1}, {"isLive", true}}, std::nullopt, 0, false},
        {"not started", {{"liveStatus", 0}, {"vid", "v9"}}, std::nullopt, 0, false},
        {"ended with vid", {{"liveStatus", 2}, {"vid", "v9"}, {"recordedId", "r7"}}, "v9", 1001, false},
        {"ended without vid", {{"liveStatus", 2}, {"vid", ""}, {"recordedId", "r7"}}, "r7", 1001, false},
        {"unknown state", {{"liveStatus", 5}, {"recordedId", "r7"}}, "r7", 1001, false},
        {"ended without ids", {{"liveStatus", 2}}, std::nullopt, 0, false},
    };
    int64_t id = 100;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        json episode = {{"id", ++id}, {"matchName", "甲 vs 乙"}, {"cName", "英超"}};
        episode.update(c.fields);
        auto match = livetest::importMatch(episode);
        ASSERT_TRUE(match);
        auto source = WNMatchPlaySource::forMatch(*match);
        // Must stop the test on a mismatch, because the lines below dereference both optionals.
        // Rows without a source end here, so their type 0 is never compared.
        ASSERT_EQ(source.has_value(), c.playerId.has_value());
        if (!source) continue;
        EXPECT_EQ(source->playerId, *c.playerId);
        EXPECT_EQ(source->mediaType, c.type);
        auto request = source->playRequest(*match, "u42");
        EXPECT_EQ(request->identifier, *c.playerId);
        EXPECT_EQ(request->type, c.type);
        EXPECT_EQ(request->resourceName, "甲 vs 乙");
        // The first row has id 101, so its live request names episode "101"; recorded ones leave
        // it empty.
        EXPECT_EQ(request->episodeid, c.namesEpisode ? std::to_string(id) : "");
    }
}

}  // namespace
