#pragma once
#include <memory>

#include "platform/ui/AttributedString.h"
#include "platform/ui/View.h"

class News;
class WNNewsDetailTitleView;
class WNPasteLabel;
namespace ui {
class ImageView;
}

class WNNewsDetailDescViewDelegate {
public:
    virtual ~WNNewsDetailDescViewDelegate() = default;
    virtual void changeFontBtnDidClick() = 0;
    virtual void commentBtnDidClick() = 0;
};

// The detail of an article that is not rich text (a video or picture
// article): its first picture, its content as plain text in the detail
// font, and the "相关新闻" heading. Full screen it may carry the title block.
// Built once, already sized.
class WNNewsDetailDescView : public ui::View {
public:
    static std::shared_ptr<WNNewsDetailDescView> create(std::shared_ptr<News> news, bool isFullScreen);
    WNNewsDetailDescView(std::shared_ptr<News> news, bool isFullScreen);

    double height() const { return height_; }
    double titleHeight() const { return titleHeight_; }
    double titleLabelHeight() const { return titleLabelHeight_; }
    const std::shared_ptr<News>& news() const { return news_; }
    std::shared_ptr<WNNewsDetailTitleView> titleView() const { return titleView_.lock(); }
    std::shared_ptr<ui::View> detailView() const { return detailView_.lock(); }
    std::shared_ptr<ui::ImageView> mediaView() const { return mediaView_.lock(); }
    std::shared_ptr<WNPasteLabel> contentLabel() const { return contentLabel_.lock(); }
    const ui::TextAttributes& attributes() const { return attributes_; }

    std::weak_ptr<WNNewsDetailDescViewDelegate> deletate;

private:
    void build();
    void addTitleView();
    void addMediaView();
    double addDetailView();

    std::shared_ptr<News> news_;
    bool isFullScreen_;
    double width_ = 0, contentLeftMarin_ = 0, contentWidth_ = 0, lineSpace_ = 0, topMargin_ = 0,
           mediaViewLeftMargin_ = 0, promptViewHeight_ = 0;
    double height_ = 0, titleHeight_ = 0, titleLabelHeight_ = 0;
    ui::TextAttributes attributes_;
    std::weak_ptr<WNNewsDetailTitleView> titleView_;
    std::weak_ptr<ui::View> detailView_;
    std::weak_ptr<ui::ImageView> mediaView_;
    std::weak_ptr<WNPasteLabel> contentLabel_;
};
