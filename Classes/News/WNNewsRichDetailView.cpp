#include "Classes/News/WNNewsRichDetailView.h"

#include "Classes/Helpers/WNUtitiesMethod.h"
#include "Classes/News/WNNewsDetailTitleView.h"
#include "Classes/News/WNNewsMeasures.h"
#include "Classes/News/WNNewsRichTextBuilder.h"
#include "NetworkService/Model/News.h"
#include "NetworkService/Model/NewsRichVideo.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"

std::shared_ptr<WNNewsRichDetailView> WNNewsRichDetailView::detailViewWith(
    std::shared_ptr<News> news, bool isFullScreen, bool isAsyncLayout,
    std::weak_ptr<WNNewsRichDetailViewDelegate> delegate) {
    auto view =
        std::make_shared<WNNewsRichDetailView>(std::move(news), isFullScreen, isAsyncLayout, std::move(delegate));
    view->build();
    return view;
}

WNNewsRichDetailView::WNNewsRichDetailView(std::shared_ptr<News> news, bool isFullScreen, bool isAsyncLoad,
                                           std::weak_ptr<WNNewsRichDetailViewDelegate> delegate)
    : delegate(std::move(delegate)),
      news_(std::move(news)),
      isFullScreen_(isFullScreen),
      isAsyncLoad_(isAsyncLoad),
      systemFont_(ui::Font::systemFont(WNNewsMeasures::detailFontSize(isFullScreen))) {
    initFrameData();
}

void WNNewsRichDetailView::initFrameData() {
    width_ = isFullScreen_ ? WNNewsMeasures::screenWidth() : WNNewsMeasures::paneWidth();
    contentLeftMarin_ = ui::wScale(isFullScreen_ ? 155 : 19);
    contentWidth_ = width_ - 2 * contentLeftMarin_;
    lineSpace_ = ui::hScale(isFullScreen_ ? 14 : 4);
    imageMaxWidth_ = ui::wScale(490);
    videoWidth_ = ui::wScale(490);
    videoHeight_ = ui::hScale(277);
    offset_ = 0;
}

// The layout is always made at once: parsing and the attachment views
// belong to the main thread, so the asynchronous option lays out the same way.
void WNNewsRichDetailView::build() {
    if (isFullScreen_) {
        auto title = WNNewsDetailTitleView::create(news_, true);
        title->setFrame({0, 0, width_, title->height()});
        titleHeight_ = title->height();
        titleLabelHeight_ = title->titleHeight();
        addSubview(title);
        offset_ += title->height();
    }
    auto label = std::make_shared<WNRichTextLabel>();
    addSubview(label);
    label_ = label;
    createBottomView();
    calculateLayout();
    calculateFrameWithLayout();
}

void WNNewsRichDetailView::calculateLayout() {
    WNNewsRichTextBuilder::Measures measures{contentWidth_, lineSpace_,     imageMaxWidth_, videoWidth_,
                                             videoHeight_,  ui::hScale(45), ui::hScale(20)};
    std::weak_ptr<ui::View> weak = weak_from_this();
    WNNewsRichTextBuilder builder(measures, systemFont_,
                                  std::static_pointer_cast<WNNewsRichDetailView>(shared_from_this()),
                                  [weak](const std::optional<std::string>& href, const std::string& title) {
                                      if (auto view = std::static_pointer_cast<WNNewsRichDetailView>(weak.lock()))
                                          view->jumpToUrl(href, title);
                                  });
    text_ = builder.build(news_ ? news_->content() : std::string());
    videoDictionary_ = builder.videoDictionary();
    if (auto label = label_.lock()) label->setRuns(text_, contentWidth_, systemFont_, lineSpace_);
}

void WNNewsRichDetailView::jumpToUrl(const std::optional<std::string>& url, const std::string& title) {
    if (auto target = delegate.lock()) target->richDetailWillJumpToUrl(url, title);
}

void WNNewsRichDetailView::calculateFrameWithLayout() {
    auto label = label_.lock();
    auto bottom = bottomView_.lock();
    if (!label || !bottom) return;
    label->setFrame({contentLeftMarin_, offset_, contentWidth_, label->textBoundingSize().height});
    ui::Rect heading = bottom->frame();
    bottom->setFrame(
        {0, label->frame().origin.y + label->frame().size.height, heading.size.width, heading.size.height});
    setFrame({frame().origin.x, frame().origin.y, width_, bottom->frame().origin.y + heading.size.height});
    if (auto target = delegate.lock()) target->richDetailFinishParseHTMLContent(*this);
}

void WNNewsRichDetailView::createBottomView() {
    auto bottom = std::make_shared<ui::View>(ui::Rect{0, 0, width_, ui::hScale(70.5)});
    bottom->setBackgroundColor(ui::Color::whiteColor());
    auto rule = std::make_shared<ui::View>(ui::Rect{contentLeftMarin_, ui::hScale(20), contentWidth_, ui::hScale(0.5)});
    rule->setBackgroundColor(hexColor("#e7e7e7"));
    bottom->addSubview(rule);
    double barTop = ui::hScale(20) + ui::hScale(0.5) + ui::hScale(15);
    WNNewsMeasures::addRelatedHeading(*bottom, contentLeftMarin_, barTop);
    addSubview(bottom);
    bottomView_ = bottom;
}

void WNNewsRichDetailView::autoplayButtonDidClick(WNAutoPlayButtonView& cover) {
    if (!cover.superview()) return;
    auto container = cover.superview()->shared_from_this();
    playerView_ = container;
    if (auto target = delegate.lock()) target->richDetailStartToPlay(container, cover.video());
}

void WNNewsRichDetailView::insertPlayerView(const std::shared_ptr<ui::View>& player,
                                            const std::shared_ptr<ui::View>& container) {
    if (!container || !player) return;
    playerView_ = container;
    container->addSubview(player);
    player->setFrame(container->bounds());
    player->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);
}
