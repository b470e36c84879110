#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class WNTopicViewController;

namespace ui {
class Window;
}

// Walks into the Topics tab as a user would: closes the first-start panel,
// taps "专题" in the root tab bar, waits until the list has chosen its first
// topic and the player plays that topic's first video with a picture, then
// prints the list and the pane (a view tree) and writes the screen.
class TopicWalk {
public:
    using Done = std::function<void(bool ok)>;
    using Screenshot = std::function<bool(const std::string& file)>;

    TopicWalk(std::shared_ptr<ui::Window> window, std::string screenshot, Screenshot write, double timeout);
    ~TopicWalk();
    void start(Done done);

private:
    enum class Stage { OpenTab, WaitForPicture, Done };

    void step();
    bool openTab();
    bool pictureShows();
    void showTab();
    void finish(bool ok, const std::string& where);
    WNTopicViewController* topicTab() const;

    std::shared_ptr<ui::Window> window_;
    std::string screenshot_;
    Screenshot write_;
    double timeout_;
    Done done_;
    Stage stage_ = Stage::OpenTab;
    double startedAt_ = 0;
    uint64_t timer_ = 0;
};
