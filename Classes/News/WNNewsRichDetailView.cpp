#include "Classes/News/WNNewsRichDetailView.h"

#include <cstdlib>

#include "Classes/Helpers/WNUtitiesMethod.h"
#include "Classes/Helpers/Views/UIImageViewWNWebCache.h"
#include "Classes/News/WNNewsDetailTitleView.h"
#include "Classes/News/WNNewsMeasures.h"
#include "NetworkService/Model/News.h"
#include "NetworkService/Model/NewsRichImage.h"
#include "NetworkService/Model/NewsRichVideo.h"
#include "platform/ui/ConstraintMaker.h"
#include "platform/ui/HtmlTree.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"

namespace {

// A body walks at most this many nodes; what lies beyond is left out.
constexpr size_t kMaxVisitedNodes = 1 << 20;

bool isWebLink(const std::string& href) {
    auto startsWith = [&](const char* scheme) {
        size_t n = std::char_traits<char>::length(scheme);
        if (href.size() < n) return false;
        for (size_t i = 0; i < n; ++i)
            if (std::tolower(static_cast<unsigned char>(href[i])) != scheme[i]) return false;
        return true;
    };
    return startsWith("http://") || startsWith("https://");
}

double floatValue(const std::optional<std::string>& text) { return text ? std::strtod(text->c_str(), nullptr) : 0; }

}  // namespace

std::shared_ptr<WNNewsRichDetailView> WNNewsRichDetailView::detailViewWith(
    std::shared_ptr<News> news, bool isFullScreen, bool isAsyncLayout,
    std::weak_ptr<WNNewsRichDetailViewDelegate> delegate) {
    auto view = std::make_shared<WNNewsRichDetailView>(std::move(news), isFullScreen, isAsyncLayout,
                                                       std::move(delegate));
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
    text_.clear();
    visited_ = 0;
    ui::HtmlTree tree = ui::HtmlTree::parse(news_ ? news_->content() : std::string());
    for (const auto& paragraph : tree.select("//p")) {
        padding();
        searchElement(*paragraph, 0);
    }
    if (auto label = label_.lock()) label->setRuns(text_, contentWidth_, systemFont_, lineSpace_);
}

void WNNewsRichDetailView::searchElement(const ui::HtmlNode& node, size_t depth) {
    if (++visited_ > kMaxVisitedNodes || depth > ui::HtmlTree::kMaxDepth) return;
    if (node.isText()) return addText(node);
    if (node.kind != ui::HtmlNode::Kind::Element) return;
    if (node.isElement("iframe")) return addVideoView(node);
    if (node.isElement("img")) return addImageView(node);
    if (node.isElement("a")) return addHtmlLink(node);
    if (node.isElement("br")) return padding();
    // What a script or style holds is code, never text of the article.
    if (node.isElement("script") || node.isElement("style")) return;
    if (node.children.size() == 1 && node.children[0]->isText()) return addText(*node.children[0]);
    for (const auto& child : node.children) searchElement(*child, depth + 1);
}

ui::TextAttributes WNNewsRichDetailView::paragraphStyle() const {
    ui::TextAttributes attributes;
    attributes.font = systemFont_;
    attributes.color = hexColor("#54555b");
    attributes.lineSpacing = lineSpace_;
    attributes.alignment = ui::TextAlignment::Justified;
    return attributes;
}

void WNNewsRichDetailView::appendText(const std::string& text, const ui::TextAttributes& attributes) {
    WNRichRun run;
    run.text = ui::AttributedString(text, attributes);
    text_.push_back(std::move(run));
}

void WNNewsRichDetailView::padding() {
    ui::TextAttributes attributes;
    attributes.font = systemFont_;
    appendText("\n", attributes);
}

void WNNewsRichDetailView::addText(const ui::HtmlNode& node) {
    std::string content = node.isText() ? node.content : node.text();
    if (content.empty()) content = node.text();
    if (content.empty()) return;
    appendText(content, paragraphStyle());
}

void WNNewsRichDetailView::addCaption(const std::string& caption) {
    auto label = std::make_shared<ui::Label>(ui::Rect{0, 0, imageMaxWidth_, ui::hScale(45)});
    label->setText(caption);
    label->setFont(ui::Font::systemFont(14));
    label->setTextColor(hexColor("#999999"));
    label->setTextAlignment(ui::TextAlignment::Left);
    WNRichRun run;
    run.attachment = label;
    run.attachmentSize = {contentWidth_, ui::hScale(45)};
    text_.push_back(std::move(run));
}

void WNNewsRichDetailView::addImageView(const ui::HtmlNode& element) {
    auto image = NewsRichImage::imgModelWithElement(element);
    double w = floatValue(image->data_width);
    double h = floatValue(image->data_height);
    ui::Size size = w > imageMaxWidth_ ? ui::Size{imageMaxWidth_, h * imageMaxWidth_ / w} : ui::Size{w, h};
    auto imageView = std::make_shared<ui::ImageView>(ui::Rect{0, 0, size.width, size.height});
    imageView->setClipsToBounds(true);
    if (image->src) UIImageViewWNWebCache::wn_setImageWithURL(imageView, *image->src, nullptr);
    WNRichRun run;
    run.attachment = imageView;
    run.attachmentSize = {contentWidth_, size.height};
    text_.push_back(std::move(run));
    if (image->title && !image->title->empty()) addCaption(*image->title);
    appendText("\n", {});
}

void WNNewsRichDetailView::addVideoView(const ui::HtmlNode& element) {
    auto video = NewsRichVideo::videoWithElement(element);
    if (!video->data_vid || video->data_vid->empty()) return;
    auto cover = WNAutoPlayButtonView::buttonWithDelegate(
        std::static_pointer_cast<WNNewsRichDetailView>(shared_from_this()));
    cover->setAlpha(0);
    cover->setVideo(video);
    cover->setFrame({0, 0, videoWidth_, videoHeight_});
    auto container = std::make_shared<ui::View>(ui::Rect{0, 0, videoWidth_, videoHeight_});
    container->addSubview(cover);
    WNRichRun run;
    run.attachment = container;
    run.attachmentSize = {contentWidth_, videoHeight_};
    text_.push_back(std::move(run));
    appendText("\n", {});
    videoDictionary_[*video->data_vid] = container;
    if (video->data_title && !video->data_title->empty()) addCaption(*video->data_title);
}

void WNNewsRichDetailView::addHtmlLink(const ui::HtmlNode& element) {
    std::string title = element.text();
    if (title.empty()) return;
    std::optional<std::string> href = element.attributeValue("href");
    // Only web addresses open; any other scheme (javascript:, file:, data:)
    // reads as plain text of the paragraph.
    if (!href || !isWebLink(*href)) return appendText(title, paragraphStyle());
    ui::TextAttributes attributes;
    attributes.font = systemFont_;
    attributes.lineSpacing = lineSpace_;
    attributes.underline = true;
    attributes.color = ui::Color{0.093, 0.492, 1.0, 1.0};
    attributes.link = *href;
    WNRichRun run;
    run.text = ui::AttributedString(title, attributes);
    std::weak_ptr<ui::View> weak = weak_from_this();
    run.tapAction = [weak, href, title] {
        if (auto view = std::static_pointer_cast<WNNewsRichDetailView>(weak.lock())) view->jumpToUrl(href, title);
    };
    text_.push_back(std::move(run));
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
    bottom->setFrame({0, label->frame().origin.y + label->frame().size.height, heading.size.width, heading.size.height});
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
    auto bar = std::make_shared<ui::View>(ui::Rect{contentLeftMarin_, barTop, ui::wScale(3), ui::hScale(20)});
    bar->setBackgroundColor(hexColor("#00cfd1"));
    bottom->addSubview(bar);
    auto heading = std::make_shared<ui::Label>();
    heading->setText("相关新闻");
    heading->setFont(ui::Font::boldSystemFont(15));
    heading->setTextColor(hexColor("#363636"));
    ui::Size size = heading->sizeThatFits({0, 0});
    heading->setFrame({contentLeftMarin_ + ui::wScale(3) + ui::wScale(10), barTop, size.width, size.height});
    bottom->addSubview(heading);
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
