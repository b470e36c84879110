#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QMMediaPlayerViewController;
namespace av {
class PlayerItem;
}
namespace ui {
class Button;
}

// Changes what a playing player page plays, as a user would: picks the other
// quality from the quality picker a number of times, a second apart, then
// drags the live bar back once the page has turned it on. Each action prints
// one line as it ends: once the page plays on a new item ("switch N: playing
// 高清", "time shift: playing") or shows its error view ("switch N: failed
// (030001)"). Actions still waiting when a newer one ends with it end too: a
// newer choice replaces theirs.
class PlayerChangeWalk {
public:
    struct Steps {
        int switches = 0;
        double timeShiftSeconds = 0;  // behind the live edge; 0: none
        bool any() const { return switches > 0 || timeShiftSeconds > 0; }
    };

    // done runs once every action has ended, or after timeout seconds.
    PlayerChangeWalk(std::shared_ptr<QMMediaPlayerViewController> page, Steps steps, double timeout,
                     std::function<void()> done);
    ~PlayerChangeWalk();
    void start();

private:
    struct Action {
        std::string name;  // "switch 2", "time shift"
        bool switchesQuality = false;
    };
    // Seconds between two quality picks.
    static constexpr double kPickInterval = 1.0;
    // The page turns the live bar on at the first progress report of what it
    // plays, which a busy machine may deliver after the picture has moved on:
    // the drag waits that long for it, as a user would.
    static constexpr double kLiveBarWait = 10.0;

    void step();
    void pickOtherQuality();
    void dragLiveBarBack();
    // Whether the live bar shows and takes a drag.
    bool liveBarIsOn() const;
    // The line of every waiting action, once the page plays anew or fails.
    bool endWaitingActions();
    std::string qualityShown() const;
    std::shared_ptr<ui::Button> qualityButton() const;
    void finish();

    std::shared_ptr<QMMediaPlayerViewController> page_;
    Steps steps_;
    double timeout_;
    std::function<void()> done_;
    int picked_ = 0;
    bool shifted_ = false;
    double nextPickAt_ = 0;
    double startedAt_ = 0;
    // When the drag stops waiting for the live bar; 0 before the switches end.
    double liveBarWaitEnds_ = 0;
    std::vector<Action> waiting_;
    // The item that played when the oldest waiting action was taken.
    std::shared_ptr<av::PlayerItem> itemBefore_;
    uint64_t timer_ = 0;
};
