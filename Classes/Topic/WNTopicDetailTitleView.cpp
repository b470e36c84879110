#include "Classes/Topic/WNTopicDetailTitleView.h"

#include <cmath>

#include "Classes/Base/WNViewController.h"
#include "Classes/Helpers/WNUtitiesMethod.h"
#include "Classes/News/WNNewsMeasures.h"
#include "NetworkService/Model/TopicDetail.h"
#include "NetworkService/Model/Video.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"

namespace {

constexpr double kTopicTitleUnbounded = 1e9;

}  // namespace

std::shared_ptr<WNTopicDetailTitleView> WNTopicDetailTitleView::create(std::shared_ptr<TopicDetail> topic,
                                                                       bool isPushed) {
    auto view = std::make_shared<WNTopicDetailTitleView>(std::move(topic), isPushed);
    view->addTitleView();
    return view;
}

WNTopicDetailTitleView::WNTopicDetailTitleView(std::shared_ptr<TopicDetail> topic, bool isPushed)
    : topic_(std::move(topic)), isPushed_(isPushed), videoFont_(ui::Font::boldSystemFont(isPushed ? 20 : 16)) {
    width_ = isPushed ? WNNewsMeasures::screenWidth() : WNNewsMeasures::paneWidth();
    contentLeftMargin_ = ui::wScale(isPushed ? 155 : 20);
    contentWidth_ = width_ - 2 * contentLeftMargin_;
    foundation::NotificationCenter::defaultCenter().addObserver(this, kFontChangeNotification, nullptr,
                                                                [this](const foundation::Notification&) {
                                                                    if (auto target = deletate.lock())
                                                                        target->changeFontBtnDidClick();
                                                                });
}

WNTopicDetailTitleView::~WNTopicDetailTitleView() {
    foundation::NotificationCenter::defaultCenter().removeObserver(this);
}

double WNTopicDetailTitleView::getVideoTitleWidth() const {
    if (isPushed_) return contentWidth_;
    double icon = ui::Image::named("news_ic_comment_nor")->size().width;
    return contentWidth_ - ui::wScale(50) - (3 * icon + 4 * ui::wScale(20) + 2 * ui::wScale(0.5));
}

double WNTopicDetailTitleView::getVideoTitleHeight(const Video* video) const {
    if (!video || video->name().empty()) return 0;
    return WNUtitiesMethod::sizeForString(video->name(), videoFont_, {getVideoTitleWidth(), kTopicTitleUnbounded})
        .height;
}

std::shared_ptr<ui::Label> WNTopicDetailTitleView::addLine(const std::string& text, const ui::Font& font,
                                                           const char* color) {
    ui::Size size = WNUtitiesMethod::sizeForString(text, font, {getVideoTitleWidth(), kTopicTitleUnbounded});
    auto label = std::make_shared<ui::Label>(
        ui::Rect{contentLeftMargin_, offsetY_, std::ceil(size.width), std::ceil(size.height)});
    label->setNumberOfLines(0);
    label->setLineBreakMode(ui::LineBreakMode::TruncateTail);
    label->setFont(font);
    label->setTextColor(hexColor(color));
    label->setText(text);
    addSubview(label);
    offsetY_ += std::ceil(size.height);
    return label;
}

void WNTopicDetailTitleView::addTitleView() {
    offsetY_ = ui::wScale(isPushed_ ? 38 : 20);
    auto videos = topic_ ? topic_->videos() : std::vector<std::shared_ptr<Video>>{};
    const Video* first = videos.empty() ? nullptr : videos.front().get();
    double videoHeight = std::ceil(getVideoTitleHeight(first));
    videoTitle_ =
        std::make_shared<ui::Label>(ui::Rect{contentLeftMargin_, offsetY_, getVideoTitleWidth(), videoHeight});
    videoTitle_->setNumberOfLines(0);
    videoTitle_->setLineBreakMode(ui::LineBreakMode::TruncateTail);
    videoTitle_->setFont(videoFont_);
    videoTitle_->setTextColor(hexColor("#363636"));
    videoTitle_->setText(first ? first->name() : std::string());
    addSubview(videoTitle_);
    if (!isPushed_) {
        auto tool = std::make_shared<WNTitleToolView>();
        ui::Size size = WNTitleToolView::viewSize();
        tool->setFrame({width_ - size.width, 0, size.width, size.height});
        tool->delegate = std::static_pointer_cast<WNTopicDetailTitleView>(shared_from_this());
        addSubview(tool);
        toolView_ = tool;
    }
    offsetY_ += videoHeight;
    titleHeight_ = offsetY_;
    offsetY_ += ui::hScale(8);
    if (topic_ && !topic_->title().empty()) {
        titleLabel_ = addLine(topic_->title(), ui::Font::systemFont(isPushed_ ? 15 : 13), "#888b95");
        offsetY_ += ui::hScale(10);
    }
    if (topic_ && !topic_->createTime().empty()) {
        std::string time = WNUtitiesMethod::formatterDateString(topic_->createTime(), "yyyyMMddHHmmss",
                                                                isPushed_ ? "yyyy-MM-dd HH:mm" : "MM月dd日 HH:mm");
        timeLabel_ = addLine(time, ui::Font::systemFont(12), "#a2a6b2");
        offsetY_ += ui::hScale(isPushed_ ? 21 : 10);
    }
    if (isPushed_) {
        lineView_ = std::make_shared<ui::View>(
            ui::Rect{contentLeftMargin_, offsetY_, width_ - 2 * contentLeftMargin_, ui::hScale(0.5)});
        lineView_->setBackgroundColor(hexColor("#e7e7e7"));
        addSubview(lineView_);
        offsetY_ += ui::hScale(0.5);
    }
    height_ = offsetY_ + ui::wScale(10);
}

void WNTopicDetailTitleView::setCurrentVideo(const std::shared_ptr<Video>& video) {
    double delta = getVideoTitleHeight(video.get()) - videoTitle_->frame().size.height;
    ui::Rect frame = videoTitle_->frame();
    frame.size.height += delta;
    videoTitle_->setFrame(frame);
    for (const std::shared_ptr<ui::View>& below :
         {std::static_pointer_cast<ui::View>(titleLabel_), std::static_pointer_cast<ui::View>(timeLabel_), lineView_}) {
        if (!below) continue;
        ui::Rect moved = below->frame();
        moved.origin.y += delta;
        below->setFrame(moved);
    }
    titleHeight_ += delta;
    height_ += delta;
    videoTitle_->setText(video ? video->name() : std::string());
    if (auto target = deletate.lock()) target->titleVideoDidChanged(delta);
}

void WNTopicDetailTitleView::setCommentCount(long count) {
    if (auto tool = toolView()) tool->setCommentCount(count);
}

void WNTopicDetailTitleView::titleToolCommentAction() {
    if (auto target = deletate.lock()) target->commentBtnDidClick();
}

void WNTopicDetailTitleView::titleToolMoreAction(WNTitleToolView& toolView) {
    if (auto shown = moreView()) {
        shown->hideAnimationAfter(0);
        toolView.moreView.reset();
        moreView_.reset();
        return;
    }
    auto more = std::make_shared<WNTitleMoreView>(topic_, 0, shared_from_this());
    more->delegate = std::static_pointer_cast<WNTopicDetailTitleView>(shared_from_this());
    moreView_ = more;
    toolView.moreView = more;
    ui::Point source = toolView.convertPointTo(toolView.moreButtonBottom(), this);
    more->showAnimationSourcePoine(source, *this);
}

void WNTopicDetailTitleView::titleMoreViewShareBtnClick() {
    if (auto target = deletate.lock()) target->shareBtnDidClick();
}
