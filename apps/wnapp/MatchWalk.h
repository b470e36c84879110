#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "apps/wnapp/ChatRoomReport.h"
#include "apps/wnapp/PlayerChangeWalk.h"

class PXCalendarView;
class WNMatchDetailViewController;
class WNMatchViewController;

namespace ui {
class Window;
}

// Walks from the live tab into one match page as a user would: closes the
// followed-competitions panel the first start opens, goes to the "全部直播"
// page, taps the match's row in its hall, taps the first-play cover when the
// match page shows one, waits until the player plays with a picture on
// screen, then opens the hall's month calendar, reads today's count and
// picks today; then it watches for watchSeconds more and asks the media
// engine for the stream's traffic. Given player changes, it makes them once
// the picture shows (quality switches, then a time shift), before the
// calendar. A match that has not begun has no video:
// the walk then waits for the support pads over its header to show both
// sides' shares, and ends there. Each step it takes and each state the
// player enters are printed; done hears whether the walk got there.
class MatchWalk {
public:
    using Done = std::function<void(bool played)>;

    MatchWalk(std::shared_ptr<ui::Window> window, int64_t programId, double timeout, Done done, double watchSeconds = 0,
              PlayerChangeWalk::Steps changes = {});
    ~MatchWalk();
    // Polls the screen on the main loop from now on.
    void start();
    // Switches the match page to its "新闻" tab, prints what the tab lists
    // and its view tree, and calls shown once its rows are there and their
    // pictures have had a moment (or after the walk's time-out).
    void showNewsTab(std::function<void()> shown);
    // The match page once it is open; null before.
    std::shared_ptr<WNMatchDetailViewController> matchPage() const;

private:
    enum class Stage {
        FindRow,
        WaitForPage,
        WaitForPlayer,
        WaitForPicture,
        // The player changes run on their own clock.
        ChangePlayer,
        WaitForCounts,
        WaitForClose,
        WaitForSupport,
        Watch,
        WaitForTraffic,
        // The walk is over; it ends once the screen has settled.
        Settling
    };
    void step();
    // Closes the panel and moves to the all-matches page; true once there.
    bool reachAllMatchesPage();
    void printStateChange();
    void startWatching();
    void changePlayer();
    // Asks the engine for the current stream's traffic, then finishes.
    void reportTraffic();
    bool tapRow();
    bool pageShowsMatch() const;
    // Whether the page shows the match before its kick-off.
    bool pageShowsComingMatch() const;
    // Prints the support pads once both show their shares; true then.
    bool printSupportPads() const;
    std::shared_ptr<WNMatchViewController> matchTab() const;
    void openCalendar();
    bool pickToday();
    void printCalendarWeek(PXCalendarView& grid, int section, int firstItem);
    void finish(bool played, const std::string& where);
    void waitForNews(std::function<void()> shown, double since);

    std::shared_ptr<ui::Window> window_;
    int64_t programId_;
    double timeout_;
    Done done_;
    Stage stage_ = Stage::FindRow;
    double startedAt_ = 0;
    double watchSeconds_ = 0;
    double watchUntil_ = 0;
    int lastState_ = -1;
    uint64_t timer_ = 0;
    ChatRoomReport chatReport_;
    PlayerChangeWalk::Steps changes_;
    std::unique_ptr<PlayerChangeWalk> changeWalk_;
};
