#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "Classes/Data/Record/WNStatisticFooterView.h"
#include "Classes/Helpers/Refresh/WNRefreshTableView.h"
#include "Classes/Live/WNLiveActionHeaderFooterView.h"
#include "Classes/Live/WNLiveActionViewController.h"
#include "Classes/Live/WNLiveActionViewControllerDelegate.h"
#include "Classes/Live/WNSelectButton.h"
#include "NetworkService/API/WNActionAPI.h"
#include "NetworkService/API/WNMatchPreviewAPI.h"
#include "NetworkService/API/WNUpDownAPI.h"
#include "NetworkService/Model/Match.h"
#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayRequest.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Timer.h"
#include "platform/ui/Screen.h"
#include "tests/app/Live/MatchPageTestSupport.h"

namespace {

using nlohmann::json;

constexpr const char* kStatusPath = "/sms/ipad/v1/refresh/episodes/";

json tabEnvelope(const json& data) { return {{"code", 200}, {"data", data}, {"timestamp", 1}}; }

// A football match between teams id*10+1 (home, left) and id*10+2.
json footballEpisode(int64_t id, int liveStatus) {
    json episode = livetest::episode(id, "20161203", "2000", liveStatus);
    episode["matchId"] = "m" + std::to_string(id);
    episode["matchName"] = "主队 VS 客队";
    episode["gameFName"] = "足球";
    episode["vid"] = "v" + std::to_string(id);
    episode["recordedId"] = "r" + std::to_string(id);
    episode["lives"] = {{{"liveId", "l" + std::to_string(id)}, {"liveStatus", 1}}};
    return episode;
}

// What the match page hears from its details tab.
struct PageRecorder : WNLiveActionViewControllerDelegate {
    std::vector<unsigned> states;
    std::vector<std::shared_ptr<QMMediaPlayRequest>> requests;
    std::optional<std::string> playing;
    void actionViewStartToPlayWithRequest(const std::shared_ptr<QMMediaPlayRequest>& request) override {
        requests.push_back(request);
    }
    std::optional<std::string> actionViewGetCurrentPlayerId() override { return playing; }
    void actionViewMatchStateDidChange(const std::shared_ptr<Match>&, unsigned state) override {
        states.push_back(state);
    }
};

bool answered(const WNRequest& request) { return request.task && request.task->isFinished(); }

class WNLiveActionViewControllerTest : public livetest::LiveStoreTest {
protected:
    std::shared_ptr<WNLiveActionViewController> makeTab(bool fullScreen) {
        auto made = std::make_shared<WNLiveActionViewController>(fullScreen);
        made->delegate = page;
        made->view()->setFrame({0, 0, 600, 500});
        return made;
    }
    // Shows the episode in the tab (making the tab when there is none).
    std::shared_ptr<Match> show(const json& episode, bool fullScreen = true) {
        if (!tab) tab = makeTab(fullScreen);
        auto match = livetest::importMatch(episode);
        tab->setMatch(match);
        return match;
    }
    // The service stores a newer state of the episode, as a status answer would.
    void storeStatus(json episode, int liveStatus) {
        episode["liveStatus"] = liveStatus;
        livetest::importMatch(episode);
    }
    // Requests that arrived for the path, once at least `expected` of them
    // have and every request sent so far has too: a marker request is sent
    // last and waited for. Requests travel on several connections, so the
    // marker alone can overtake one sent just before it.
    size_t arrived(const std::string& path, size_t expected = 0) {
        livetest::runUntil([&] { return host.targets(path).size() >= expected; });
        auto marker = WNRequest::createRequestWithDelegate<WNActionAPI>(nullptr);
        marker->matchId = "marker" + std::to_string(++markers);
        marker->start();
        std::string markerPath = "/sms/ipad/v1/matches/" + marker->matchId + "/action";
        EXPECT_TRUE(livetest::runUntil([&] { return !host.targets(markerPath).empty(); }));
        for (int i = 0; i < 20; ++i) loop.poll();
        return host.targets(path).size();
    }
    size_t statusRequests(size_t expected = 0) { return arrived(kStatusPath, expected); }

    livetest::MatchHost host;
    std::shared_ptr<PageRecorder> page = std::make_shared<PageRecorder>();
    std::shared_ptr<WNLiveActionViewController> tab;
    foundation::RunLoop& loop = foundation::RunLoop::main();
    int markers = 0;
};

// The page hears "started" once, "ended" once and "nothing new" otherwise;
// a match that was already running when shown starts with "nothing new".
TEST_F(WNLiveActionViewControllerTest, ReportsTheStartAndTheEndOnce) {
    using D = WNLiveActionViewControllerDelegate;
    json coming = footballEpisode(71, Match::kNotStarted);
    show(coming);
    for (int status : {Match::kNotStarted, Match::kLive, Match::kLive, Match::kEnded, Match::kEnded})
        storeStatus(coming, status);
    EXPECT_EQ(page->states, (std::vector<unsigned>{D::kStateUnchanged, D::kStateStarted, D::kStateUnchanged,
                                                   D::kStateEnded, D::kStateUnchanged}));
    EXPECT_FALSE(tab->isPolling()) << "the end stops the poll";

    page->states.clear();
    json running = footballEpisode(72, Match::kLive);
    show(running);
    storeStatus(running, Match::kLive);
    EXPECT_EQ(page->states, std::vector<unsigned>{D::kStateUnchanged});
    // The first match's row no longer reaches the tab.
    storeStatus(coming, Match::kLive);
    EXPECT_EQ(page->states.size(), 1u);
}

// A full-screen tab asks for the status every 60 s while the match is to
// come (or running between two sides); an embedded one never polls.
TEST_F(WNLiveActionViewControllerTest, PollsEveryMinuteOnlyInFullScreen) {
    struct Case {
        const char* name;
        bool fullScreen;
        int liveStatus;
        bool isVs;
        bool polls;
    };
    const std::vector<Case> cases = {
        {"coming, full screen", true, Match::kNotStarted, true, true},
        {"running versus, full screen", true, Match::kLive, true, true},
        {"running programme, full screen", true, Match::kLiveAgain, false, false},
        {"ended, full screen", true, Match::kEnded, true, false},
        {"coming, embedded", false, Match::kNotStarted, true, false},
    };
    int64_t id = 80;
    size_t sent = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tab.reset();
        json episode = footballEpisode(++id, c.liveStatus);
        episode["isVs"] = c.isVs;
        show(episode, c.fullScreen);
        size_t before = statusRequests(sent + 1);  // with the one setMatch sends
        EXPECT_EQ(tab->isPolling(), c.polls);
        loop.advance(59);
        EXPECT_EQ(statusRequests(), before);
        for (size_t minute = 1; minute <= 3; ++minute) {
            loop.advance(minute == 1 ? 1 : 60);
            size_t expected = before + (c.polls ? minute : 0);
            EXPECT_EQ(statusRequests(expected), expected);
        }
        sent = before + (c.polls ? 3 : 0);
        if (c.polls) {
            EXPECT_DOUBLE_EQ(tab->matchTimer()->timeInterval(), 60);
        }
    }
    EXPECT_EQ(host.targets(kStatusPath).back(), std::string(kStatusPath) + "?caller=1014&ids=85");
}

// The poll must not keep a closed tab alive: once the page lets the tab
// go, the timer ends and no request goes out any more.
TEST_F(WNLiveActionViewControllerTest, AClosedTabMakesNoMoreRequests) {
    show(footballEpisode(91, Match::kNotStarted));
    std::shared_ptr<foundation::Timer> timer = tab->matchTimer();
    ASSERT_TRUE(timer && timer->isValid());
    std::weak_ptr<WNLiveActionViewController> gone = tab;
    size_t before = statusRequests(1);
    tab.reset();
    EXPECT_TRUE(gone.expired());
    EXPECT_FALSE(timer->isValid());
    loop.advance(300);
    EXPECT_EQ(statusRequests(), before);
}

// Each source button hands the page a ready play request; a live one names
// the episode, and a source without an id sends nothing.
TEST_F(WNLiveActionViewControllerTest, SourceButtonsBecomePlayRequests) {
    struct Case {
        const char* name;
        int liveStatus;
        int tag;
        json changes;
        std::optional<std::string> identifier;
        QMMediaStreamType type;
        std::string episode;
    };
    const std::vector<Case> cases = {
        {"highlights", Match::kEnded, 0, json::object(), "v101", QMMediaStreamTypeVOD, ""},
        {"recording", Match::kEnded, 1, json::object(), "r102", QMMediaStreamTypeVOD, ""},
        {"live", Match::kLive, 2, json::object(), "l103", QMMediaStreamTypeLive, "103"},
        {"live again", Match::kLiveAgain, 2, json::object(), "l104", QMMediaStreamTypeLive, "104"},
        {"live of a coming match", Match::kNotStarted, 2, json::object(), std::nullopt, 0, ""},
        {"highlights without vid", Match::kEnded, 0, {{"vid", ""}}, std::nullopt, 0, ""},
        {"second live stream missing", Match::kLive, 3, json::object(), std::nullopt, 0, ""},
    };
    int64_t id = 100;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        page->requests.clear();
        json episode = footballEpisode(++id, c.liveStatus);
        episode.update(c.changes);
        show(episode);
        WNSelectButton button({});
        button.setTag(c.tag);
        tab->changeSourceBtnDidClick(button);
        if (!c.identifier) {
            EXPECT_TRUE(page->requests.empty());
            continue;
        }
        ASSERT_EQ(page->requests.size(), 1u);
        const auto& request = *page->requests.front();
        EXPECT_EQ(request.identifier, *c.identifier);
        EXPECT_EQ(request.type, c.type);
        EXPECT_EQ(request.episodeid, c.episode);
        EXPECT_EQ(request.resourceName, "主队 VS 客队");
        EXPECT_EQ(tab->currentPlayerId(), c.identifier);
    }
}

// The support share is read once per started match between two sides.
TEST_F(WNLiveActionViewControllerTest, SupportShareFromTheCounts) {
    struct Case {
        json competitors;
        double share;
    };
    const std::vector<Case> cases = {
        {json::array({{{"id", 1111}, {"vote", 3}}, {{"id", 1112}, {"vote", 1}}}), 0.75},
        {json::array({{{"id", 1122}, {"vote", 3}}, {{"id", 1121}, {"vote", 1}}}), 0.25},
        {json::array({{{"id", 1131}, {"vote", 0}}, {{"id", 1132}, {"vote", 0}}}), 0.5},
        {json::array({{{"id", 1141}, {"vote", 5}}}), 0.5},
    };
    int64_t id = 110;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.competitors.dump());
        json episode = footballEpisode(++id, Match::kLive);
        host.answer("/user/v1/updown/", tabEnvelope({{"matchId", episode["matchId"]}, {"competitors", c.competitors}}));
        show(episode);
        ASSERT_TRUE(livetest::runUntil([&] { return tab->updown().has_value() && answered(*tab->upDownAPI()); }));
        EXPECT_DOUBLE_EQ(tab->homePercent(), c.share);
    }
    size_t reads = arrived("/user/v1/updown/");
    EXPECT_EQ(reads, cases.size());
    // A status change of the same match does not read the counts again.
    storeStatus(footballEpisode(id, Match::kLive), Match::kLive);
    EXPECT_EQ(arrived("/user/v1/updown/"), reads);
    EXPECT_EQ(host.targets("/user/v1/updown/").back(), "/user/v1/updown/?caller=1014&matchId=m114&type=1");
}

}  // namespace

namespace {

// Events stopped on their way by the tab going off screen are asked again
// when it comes back, so an ended match does not stay without them.
TEST_F(WNLiveActionViewControllerTest, EventsStoppedOffScreenAreAskedAgain) {
    json ended = footballEpisode(121, Match::kEnded);
    host.answer("/sms/ipad/v1/matches/m121/action",
                tabEnvelope({{{"type", "进球"}, {"tid", 1211}}, {{"type", "黄牌"}, {"tid", 1212}}}));
    show(ended);
    // Off screen before the answer could come: the request is cancelled.
    tab->viewDidDisappear(false);
    tab->viewDidAppear(false);
    ASSERT_TRUE(livetest::runUntil([&] { return tab->actionDataArray().has_value(); }));
    EXPECT_EQ(tab->actionDataArray()->size(), 2u);
    // Once they are in, coming back asks for nothing more.
    size_t asked = arrived("/sms/ipad/v1/matches/m121/action");
    tab->viewDidDisappear(false);
    tab->viewDidAppear(false);
    EXPECT_EQ(arrived("/sms/ipad/v1/matches/m121/action"), asked);
}

}  // namespace
