#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class WNTopicDetailViewController;
class WNTopicViewController;

namespace ui {
class Window;
}

// Walks into the Topics tab as a user would: closes the first-start panel,
// taps "专题" in the root tab bar, waits until the list has chosen its first
// topic and the player plays that topic's first video with a picture, then
// prints the list and the pane (a view tree) and writes the screen. With a
// second picture's file it then opens the chosen topic's own page as a push
// tapped in the background would, waits until that page's player shows a
// picture and its comments have arrived, taps the bar's comment button (the
// column scrolls to the comments, the player floats under the bar), then
// prints the page and writes it.
class TopicWalk {
public:
    using Done = std::function<void(bool ok)>;
    using Screenshot = std::function<bool(const std::string& file)>;

    TopicWalk(std::shared_ptr<ui::Window> window, std::string screenshot, Screenshot write, double timeout,
              std::string pageScreenshot = "");
    ~TopicWalk();
    void start(Done done);

private:
    enum class Stage { OpenTab, WaitForPicture, WaitForTopicPage, WaitForComments, Done };

    void step();
    bool openTab();
    bool pictureShows();
    void showTab();
    void openTopicPage();
    bool topicPageShows();
    bool tapCommentButton();
    bool commentsShow();
    void showTopicPage();
    void finish(bool ok, const std::string& where);
    WNTopicViewController* topicTab() const;
    WNTopicDetailViewController* topicPage() const;

    std::shared_ptr<ui::Window> window_;
    std::string screenshot_;
    std::string pageScreenshot_;
    Screenshot write_;
    double timeout_;
    Done done_;
    Stage stage_ = Stage::OpenTab;
    double startedAt_ = 0;
    // The column's offset at the last look, to see its scrolling end.
    double lastOffset_ = -1;
    uint64_t timer_ = 0;
};
