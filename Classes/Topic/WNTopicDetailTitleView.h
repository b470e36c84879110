#pragma once
#include <memory>

#include "Classes/Helpers/Detail/WNTitleMoreView.h"
#include "Classes/Helpers/Detail/WNTitleToolView.h"
#include "platform/ui/Font.h"
#include "platform/ui/View.h"

class TopicDetail;
class Video;
namespace ui {
class Label;
}

class WNTopicDetailTitleViewDelegate {
public:
    virtual ~WNTopicDetailTitleViewDelegate() = default;
    virtual void changeFontBtnDidClick() {}
    virtual void commentBtnDidClick() {}
    // The block's height changed by delta (also 0) for another video title.
    virtual void titleVideoDidChanged(double delta) {}
    virtual void shareBtnDidClick() {}
};

// The title block of a topic: the playing video's title, the topic title
// and its time. In the pane it carries the comment and more tool bar; on
// the pushed page a hairline closes it. Built once; only the video title
// changes afterwards, moving what lies below it.
class WNTopicDetailTitleView : public ui::View, public WNTitleToolViewDelegate, public WNTitleMoreViewDelegate {
public:
    static std::shared_ptr<WNTopicDetailTitleView> create(std::shared_ptr<TopicDetail> topic, bool isPushed);
    WNTopicDetailTitleView(std::shared_ptr<TopicDetail> topic, bool isPushed);
    ~WNTopicDetailTitleView() override;

    void setCurrentVideo(const std::shared_ptr<Video>& video);
    void setCommentCount(long count);
    double getVideoTitleWidth() const;
    double getVideoTitleHeight(const Video* video) const;

    double height() const { return height_; }
    double titleHeight() const { return titleHeight_; }
    std::weak_ptr<WNTopicDetailTitleViewDelegate> deletate;
    const std::shared_ptr<ui::Label>& videoTitle() const { return videoTitle_; }
    const std::shared_ptr<ui::Label>& titleLabel() const { return titleLabel_; }
    const std::shared_ptr<ui::Label>& timeLabel() const { return timeLabel_; }
    std::shared_ptr<WNTitleToolView> toolView() const { return toolView_.lock(); }
    std::shared_ptr<WNTitleMoreView> moreView() const { return moreView_.lock(); }

    void titleToolCommentAction() override;
    void titleToolMoreAction(WNTitleToolView& toolView) override;
    void titleMoreViewShareBtnClick() override;

private:
    void addTitleView();
    std::shared_ptr<ui::Label> addLine(const std::string& text, const ui::Font& font, const char* color);

    std::shared_ptr<TopicDetail> topic_;
    bool isPushed_;
    double width_ = 0, contentWidth_ = 0, contentLeftMargin_ = 0, offsetY_ = 0;
    double height_ = 0, titleHeight_ = 0;
    ui::Font videoFont_;
    std::shared_ptr<ui::Label> videoTitle_, titleLabel_, timeLabel_;
    std::shared_ptr<ui::View> lineView_;
    std::weak_ptr<WNTitleToolView> toolView_;
    std::weak_ptr<WNTitleMoreView> moreView_;
};
