#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class WNMatchDetailViewController;
namespace ui {
class Window;
}

// Walks through the sports data: taps "数据" in the root tab bar and waits
// until the first competition's first rank list shows its web page; then
// opens a football match's page on its own, waits for the 详情 tab's
// statistics and record rows, and switches to the 阵容 tab until both
// pitches show their line-ups. Each screen is printed (lines and view tree)
// and written as a PNG; done hears whether the walk got there.
class SportsWalk {
public:
    using Done = std::function<void(bool ok)>;
    using Screenshot = std::function<bool(const std::string& file)>;

    struct Steps {
        std::string matchId;  // the programme id of the football match
        std::string dataScreenshot, detailsScreenshot, lineUpScreenshot;
        // The 详情 tab's whole table, top to end, as one tall picture.
        std::string detailsScrolledScreenshot;
    };

    SportsWalk(std::shared_ptr<ui::Window> window, Steps steps, Screenshot screenshot, double timeout);
    ~SportsWalk();
    void start(Done done);

private:
    enum class Stage { OpenTab, WaitForRankPage, WaitForDetails, WaitForLineUp, Done };

    void step();
    bool openTab();
    bool rankPageShows();
    void showRankPage();
    void openMatch();
    bool detailsShow();
    void showDetails();
    void showWholeDetails();
    bool lineUpShows();
    void showLineUp();
    void finish(bool ok, const std::string& where);

    std::shared_ptr<ui::Window> window_;
    Steps steps_;
    Screenshot screenshot_;
    double timeout_;
    Done done_;
    Stage stage_ = Stage::OpenTab;
    double startedAt_ = 0;
    double lastBusy_ = 0;
    bool ok_ = true;
    uint64_t timer_ = 0;
    std::shared_ptr<WNMatchDetailViewController> matchPage_;
};
