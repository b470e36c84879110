#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class News;
class WNNewsContentController;
class WNNewsItemViewController;
class WNNewsViewController;

namespace ui {
class Window;
}

// Walks into the News tab as a user would: closes the followed-competitions
// panel the first start opens, taps "新闻" in the root tab bar, waits for
// the "热门新闻" list, taps the article's row and waits until the content
// pane shows its title block, body and related news with their pictures;
// then prints the pane (a view tree) and writes the screen. With a video
// article it taps that row next and waits until the player strip shows the
// video's first picture, and writes the screen again. Each step is printed;
// done hears whether the walk got there.
class NewsWalk {
public:
    using Done = std::function<void(bool ok)>;
    // Writes the screen as a PNG; false when it could not.
    using Screenshot = std::function<bool(const std::string& file)>;

    struct Steps {
        int64_t newsId = 0;
        std::string paneScreenshot;   // empty: no picture of the pane
        int64_t videoNewsId = 0;      // 0: no video article
        std::string videoScreenshot;  // empty: no picture of the strip
    };

    NewsWalk(std::shared_ptr<ui::Window> window, Steps steps, Screenshot screenshot, double timeout);
    ~NewsWalk();
    // Polls the screen on the main loop from now on.
    void start(Done done);

private:
    enum class Stage { OpenTab, WaitForList, WaitForPane, WaitForPicture, WaitForTimes, Done };

    void step();
    bool openTab();
    bool pickArticle(int64_t newsId);
    bool paneIsComplete();
    void showPane();
    void scrollToRelated(WNNewsContentController& pane);
    bool pictureShows();
    // The player's time labels, "elapsed / length".
    std::string shownTimes() const;
    void finish(bool ok, const std::string& where);

    WNNewsViewController* newsTab() const;
    std::shared_ptr<WNNewsItemViewController> newsPage() const;
    std::string firstTimes_;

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
};
