#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class News;
class QMMediaPlayerViewController;
class WNMatchDetailViewController;
class WNNewsDetailViewController;

namespace ui {
class Window;
}

// From the match page's 新闻 tab into a news page and back, as a user goes:
// taps a card (the first video article's, else the first), waits until the
// pushed news page shows its article (and, for a video article, until it
// plays with a picture or its player fails, saying which), prints the
// article's title and writes the screen as a PNG, then taps the page's back
// button and waits until the match page shows again. done hears whether
// every step got there in time; a video that did not play is only said.
class MatchNewsWalk {
public:
    using Done = std::function<void(bool ok)>;
    using Screenshot = std::function<bool(const std::string& file)>;

    MatchNewsWalk(std::shared_ptr<ui::Window> window, std::shared_ptr<WNMatchDetailViewController> matchPage,
                  std::string picture, Screenshot screenshot, double timeout);
    ~MatchNewsWalk();
    void start(Done done);

private:
    bool tapCard();
    std::shared_ptr<WNNewsDetailViewController> newsPage() const;
    bool articleShows() const;
    bool isVideoArticle() const;
    std::shared_ptr<QMMediaPlayerViewController> player() const;
    bool videoPlays() const;
    bool videoFailed() const;
    void reportVideo();
    void waitForQuiet();
    void showArticle();
    void goBack();
    void finish(bool ok, const std::string& where);

    std::shared_ptr<ui::Window> window_;
    std::shared_ptr<WNMatchDetailViewController> matchPage_;
    std::string picture_;
    Screenshot screenshot_;
    double timeout_;
    Done done_;
    std::shared_ptr<News> chosen_;
    uint64_t timer_ = 0;
};
