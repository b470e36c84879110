#pragma once
#include <map>
#include <memory>
#include <string>

#include "Classes/Helpers/Player/WNAutoPlayButtonView.h"
#include "Classes/News/WNRichTextLabel.h"
#include "platform/ui/Font.h"
#include "platform/ui/View.h"

class News;
struct NewsRichVideo;
class WNNewsDetailTitleView;

class WNNewsRichDetailViewDelegate {
public:
    virtual ~WNNewsRichDetailViewDelegate() = default;
    virtual void richDetailFinishParseHTMLContent(class WNNewsRichDetailView& view) {}
    virtual void richDetailStartToPlay(const std::shared_ptr<ui::View>& container,
                                       const std::shared_ptr<NewsRichVideo>& video) {}
    virtual void richDetailWillJumpToUrl(const std::optional<std::string>& url, const std::string& title) {}
};

// The body of a rich article, built once from the HTML of its content:
// the text of every p element (paragraphs, line breaks, links), pictures at
// their given size (never wider than the picture column) with captions, and
// video covers with a play button. Under it the "相关新闻" heading; full
// screen, the title block above. Script and style elements show nothing,
// and only http and https links can be tapped.
class WNNewsRichDetailView : public ui::View, public WNAutoPlayButtonViewDelegate {
public:
    static std::shared_ptr<WNNewsRichDetailView> detailViewWith(std::shared_ptr<News> news, bool isFullScreen,
                                                                bool isAsyncLayout,
                                                                std::weak_ptr<WNNewsRichDetailViewDelegate> delegate);
    WNNewsRichDetailView(std::shared_ptr<News> news, bool isFullScreen, bool isAsyncLoad,
                         std::weak_ptr<WNNewsRichDetailViewDelegate> delegate);

    const std::shared_ptr<News>& news() const { return news_; }
    bool isAsyncLoad() const { return isAsyncLoad_; }
    double titleHeight() const { return titleHeight_; }
    double titleLabelHeight() const { return titleLabelHeight_; }
    const std::map<std::string, std::shared_ptr<ui::View>>& videoDictionary() const { return videoDictionary_; }
    std::shared_ptr<ui::View> playerView() const { return playerView_.lock(); }
    std::shared_ptr<WNRichTextLabel> label() const { return label_.lock(); }
    std::shared_ptr<ui::View> bottomView() const { return bottomView_.lock(); }
    // The runs of the body as built.
    const std::vector<WNRichRun>& text() const { return text_; }
    const ui::Font& systemFont() const { return systemFont_; }
    double contentWidth() const { return contentWidth_; }

    void insertPlayerView(const std::shared_ptr<ui::View>& player, const std::shared_ptr<ui::View>& container);
    void jumpToUrl(const std::optional<std::string>& url, const std::string& title);
    void autoplayButtonDidClick(WNAutoPlayButtonView& cover) override;

    std::weak_ptr<WNNewsRichDetailViewDelegate> delegate;

private:
    void build();
    void initFrameData();
    void calculateLayout();
    void calculateFrameWithLayout();
    void createBottomView();

    std::shared_ptr<News> news_;
    bool isFullScreen_;
    bool isAsyncLoad_;
    double width_ = 0, offset_ = 0, contentLeftMarin_ = 0, contentWidth_ = 0, lineSpace_ = 0, imageMaxWidth_ = 0,
           videoWidth_ = 0, videoHeight_ = 0;
    double titleHeight_ = 0, titleLabelHeight_ = 0;
    ui::Font systemFont_;
    std::vector<WNRichRun> text_;
    std::weak_ptr<WNRichTextLabel> label_;
    std::weak_ptr<ui::View> bottomView_;
    std::map<std::string, std::shared_ptr<ui::View>> videoDictionary_;
    std::weak_ptr<ui::View> playerView_;
};
