#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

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
// picks today.
// Each step it takes is printed; done hears whether the walk got there.
class MatchWalk {
public:
    using Done = std::function<void(bool played)>;

    MatchWalk(std::shared_ptr<ui::Window> window, int64_t programId, double timeout, Done done);
    ~MatchWalk();
    // Polls the screen on the main loop from now on.
    void start();

private:
    enum class Stage { FindRow, WaitForPage, WaitForPlayer, WaitForPicture, WaitForCounts, WaitForClose };
    void step();
    // Closes the panel and moves to the all-matches page; true once there.
    bool reachAllMatchesPage();
    bool tapRow();
    bool pageShowsMatch() const;
    std::shared_ptr<WNMatchDetailViewController> matchPage() const;
    std::shared_ptr<WNMatchViewController> matchTab() const;
    void openCalendar();
    bool pickToday();
    void finish(bool played, const std::string& where);

    std::shared_ptr<ui::Window> window_;
    int64_t programId_;
    double timeout_;
    Done done_;
    Stage stage_ = Stage::FindRow;
    double startedAt_ = 0;
    uint64_t timer_ = 0;
};
