/*
 * Checks the two choices WNMatchDetailLayout makes for a match: which tab titles to show, and
 * which layout style to use. Both tests first pass null, then walk a table whose rows hold only
 * the fields that matter, import each row as a match and compare the answer.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Classes/Live/WNMatchDetailLayout.h"
#include "NetworkService/Model/Match.h"
#include "tests/app/Live/LiveTestSupport.h"

namespace {

using nlohmann::json;

class WNMatchDetailLayoutTest : public livetest::LiveStoreTest {
protected:
    std::shared_ptr<Match> match(json fields) {
        // The id goes in before the fields are merged, so each row becomes a match of its own, 501
        // for the first, instead of updating the one before.
        json episode = {{"id", ++lastId_}};
        episode.update(fields);
        return livetest::importMatch(episode);
    }

private:
    int64_t lastId_ = 500;
};

TEST_F(WNMatchDetailLayoutTest, TabTitlesBySport) {
    using Titles = std::vector<std::string>;
    EXPECT_EQ(WNMatchDetailLayout::menuTitlesForMatch(nullptr), Titles({"详情", "新闻"}));
    struct Case {
        json fields;
        Titles titles;
    };
    // Football wins over the league: with "NBA" as its cName it still gets the lineup tab. The
    // league name is case-sensitive, so basketball under "nba" falls back to the two default tabs.
    for (const Case& c : std::vector<Case>{
             {{{"gameFName", "足球"}, {"cName", "英超"}}, {"详情", "阵容", "新闻"}},
             {{{"gameFName", "足球"}, {"cName", "NBA"}}, {"详情", "阵容", "新闻"}},
             {{{"gameFName", "篮球"}, {"cName", "NBA"}}, {"图文", "新闻"}},
             {{{"gameFName", "篮球"}, {"cName", "nba"}}, {"详情", "新闻"}},
             {{{"gameFName", "网球"}, {"cName", "温网"}}, {"详情", "新闻"}},
         }) {
        SCOPED_TRACE(c.fields.dump());
        EXPECT_EQ(WNMatchDetailLayout::menuTitlesForMatch(match(c.fields).get()), c.titles);
    }
}

TEST_F(WNMatchDetailLayoutTest, LayoutStyleByState) {
    json lives = json::array({{{"liveId", "L1"}}});
    EXPECT_EQ(WNMatchDetailLayout::layoutStyleForMatch(nullptr), WNMatchLayoutStyleUnStart);
    struct Case {
        json fields;
        WNMatchLayoutStyle style;
    };
    // States 1 and 3 need both isLive and a stream for the normal layout. State 2 needs highlights
    // or a recording, otherwise it is Ended. State 4 stays UnStart even with a stream.
    for (const Case& c : std::vector<Case>{
             {{{"liveStatus", 0}}, WNMatchLayoutStyleUnStart},
             {{{"liveStatus", 1}, {"isLive", true}, {"lives", lives}}, WNMatchLayoutStyleNormal},
             {{{"liveStatus", 3}, {"isLive", true}, {"lives", lives}}, WNMatchLayoutStyleNormal},
             {{{"liveStatus", 1}, {"isLive", false}, {"lives", lives}}, WNMatchLayoutStyleUnStart},
             {{{"liveStatus", 1}, {"isLive", true}}, WNMatchLayoutStyleUnStart},
             {{{"liveStatus", 2}, {"isHighlights", 1}, {"isRecorded", 0}}, WNMatchLayoutStyleNormal},
             {{{"liveStatus", 2}, {"isHighlights", 0}, {"isRecorded", 1}}, WNMatchLayoutStyleNormal},
             {{{"liveStatus", 2}, {"isHighlights", 0}, {"isRecorded", 0}}, WNMatchLayoutStyleEnded},
             {{{"liveStatus", 4}, {"isLive", true}, {"lives", lives}}, WNMatchLayoutStyleUnStart},
         }) {
        SCOPED_TRACE(c.fields.dump());
        EXPECT_EQ(WNMatchDetailLayout::layoutStyleForMatch(match(c.fields).get()), c.style);
    }
}

}  // namespace
