#pragma once
#include <memory>

#include "Classes/Helpers/Detail/WNTitleMoreView.h"
#include "Classes/Helpers/Detail/WNTitleToolView.h"
#include "platform/ui/Font.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"

class News;

class WNNewsDetailTitleViewDelegate {
public:
    virtual ~WNNewsDetailTitleViewDelegate() = default;
    virtual void changeFontBtnDidClick() {}
    virtual void commentBtnDidClick() {}
    virtual void shareBtnDidClick() {}
};

// The title block of a news detail: the title, then one grey line with the
// time and the source. Beside the news list it carries the title toolbar
// (comments, the more pop-over); on the pushed page a hairline closes it.
// Its height is fixed when it is built.
class WNNewsDetailTitleView : public ui::View, public WNTitleToolViewDelegate, public WNTitleMoreViewDelegate {
public:
    static std::shared_ptr<WNNewsDetailTitleView> create(std::shared_ptr<News> news, bool isPushed);
    WNNewsDetailTitleView(std::shared_ptr<News> news, bool isPushed);
    ~WNNewsDetailTitleView() override;

    void setCommentCount(long count);
    double height() const { return height_; }
    // Top margin plus the title's height.
    double titleHeight() const { return titleHeight_; }
    const std::shared_ptr<News>& news() const { return news_; }
    bool isPushed() const { return isPushed_; }
    std::shared_ptr<WNTitleToolView> toolView() const { return toolView_.lock(); }
    std::shared_ptr<WNTitleMoreView> moreView() const { return moreView_.lock(); }
    std::shared_ptr<ui::Label> titleLabel() const { return titleLabel_.lock(); }
    std::shared_ptr<ui::Label> timeLabel() const { return timeLabel_.lock(); }
    std::shared_ptr<ui::View> lineView() const { return lineView_.lock(); }

    std::weak_ptr<WNNewsDetailTitleViewDelegate> deletate;

    void titleToolCommentAction() override;
    void titleToolMoreAction(WNTitleToolView& toolView) override;
    void titleMoreViewShareBtnClick() override;

private:
    void addTitleView();
    void notificationOfChangeFont();
    std::shared_ptr<WNNewsDetailTitleView> self();

    std::shared_ptr<News> news_;
    bool isPushed_;
    double width_ = 0, contentWidth_ = 0, contentLeftMargin_ = 0, titleTopMargin_ = 0, titleBottomMargin_ = 0,
           timeBottomMargin_ = 0, titleWidth_ = 0;
    ui::Font titleFont_;
    double height_ = 0;
    double titleHeight_ = 0;
    std::weak_ptr<WNTitleToolView> toolView_;
    std::weak_ptr<WNTitleMoreView> moreView_;
    std::weak_ptr<ui::Label> titleLabel_;
    std::weak_ptr<ui::Label> timeLabel_;
    std::weak_ptr<ui::View> lineView_;
};
