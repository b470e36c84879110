#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace ui {
class Window;
}

// Walks from the live hall into one match page as a user would: taps the
// match's row in the hall, taps the first-play cover when the page shows
// one, and waits until the page's player plays with a picture on screen.
// Each step it takes is printed; done hears whether the walk got there.
class MatchWalk {
public:
    using Done = std::function<void(bool played)>;

    MatchWalk(std::shared_ptr<ui::Window> window, int64_t programId, double timeout, Done done);
    ~MatchWalk();
    // Polls the screen on the main loop from now on.
    void start();

private:
    enum class Stage { FindRow, WaitForPage, WaitForPlayer, WaitForPicture };
    void step();
    bool tapRow();
    bool pageShowsMatch() const;
    void finish(bool played, const std::string& where);

    std::shared_ptr<ui::Window> window_;
    int64_t programId_;
    double timeout_;
    Done done_;
    Stage stage_ = Stage::FindRow;
    double startedAt_ = 0;
    uint64_t timer_ = 0;
};
