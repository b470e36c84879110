#include "Classes/News/WNNewsRichTextBuilder.h"

#include <cctype>
#include <cmath>
#include <cstdlib>

#include "Classes/Helpers/Player/WNAutoPlayButtonView.h"
#include "Classes/Helpers/Views/UIImageViewWNWebCache.h"
#include "Classes/Helpers/WNUtitiesMethod.h"
#include "NetworkService/Model/NewsRichImage.h"
#include "NetworkService/Model/NewsRichVideo.h"
#include "platform/ui/HtmlTree.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

namespace {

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

// A picture's size as the page gives it; a negative or non-numeric one takes
// no room rather than pulling what follows up over the picture.
double dimensionValue(const std::optional<std::string>& text) {
    double value = floatValue(text);
    return std::isfinite(value) && value > 0 ? value : 0;
}

}  // namespace

WNNewsRichTextBuilder::WNNewsRichTextBuilder(Measures measures, ui::Font font,
                                             std::weak_ptr<WNAutoPlayButtonViewDelegate> coverDelegate,
                                             LinkAction linkAction)
    : measures_(measures),
      font_(std::move(font)),
      coverDelegate_(std::move(coverDelegate)),
      linkAction_(std::move(linkAction)) {}

std::vector<WNRichRun> WNNewsRichTextBuilder::build(const std::string& html) {
    runs_.clear();
    videoDictionary_.clear();
    visited_ = 0;
    ui::HtmlTree tree = ui::HtmlTree::parse(html);
    for (const auto& paragraph : tree.select("//p")) {
        padding();
        searchElement(*paragraph, 0);
    }
    return std::move(runs_);
}

void WNNewsRichTextBuilder::searchElement(const ui::HtmlNode& node, size_t depth) {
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

ui::TextAttributes WNNewsRichTextBuilder::paragraphStyle() const {
    ui::TextAttributes attributes;
    attributes.font = font_;
    attributes.color = hexColor("#54555b");
    attributes.lineSpacing = measures_.lineSpace;
    attributes.alignment = ui::TextAlignment::Justified;
    return attributes;
}

void WNNewsRichTextBuilder::appendText(const std::string& text, const ui::TextAttributes& attributes) {
    WNRichRun run;
    run.text = ui::AttributedString(text, attributes);
    runs_.push_back(std::move(run));
}

void WNNewsRichTextBuilder::padding() {
    ui::TextAttributes attributes;
    attributes.font = font_;
    appendText("\n", attributes);
}

void WNNewsRichTextBuilder::addText(const ui::HtmlNode& node) {
    std::string content = node.isText() ? node.content : node.text();
    if (content.empty()) content = node.text();
    if (content.empty()) return;
    appendText(content, paragraphStyle());
    runs_.back().paragraphSpacing = measures_.paragraphSpacing;
}

void WNNewsRichTextBuilder::addCaption(const std::string& caption) {
    auto label = std::make_shared<ui::Label>(ui::Rect{0, 0, measures_.imageMaxWidth, measures_.captionHeight});
    label->setText(caption);
    label->setFont(ui::Font::systemFont(14));
    label->setTextColor(hexColor("#999999"));
    label->setTextAlignment(ui::TextAlignment::Left);
    WNRichRun run;
    run.attachment = label;
    run.attachmentSize = {measures_.contentWidth, measures_.captionHeight};
    runs_.push_back(std::move(run));
}

void WNNewsRichTextBuilder::addImageView(const ui::HtmlNode& element) {
    auto image = NewsRichImage::imgModelWithElement(element);
    double w = dimensionValue(image->data_width);
    double h = dimensionValue(image->data_height);
    ui::Size size = w > measures_.imageMaxWidth ? ui::Size{measures_.imageMaxWidth, h * measures_.imageMaxWidth / w}
                                                : ui::Size{w, h};
    auto imageView = std::make_shared<ui::ImageView>(ui::Rect{0, 0, size.width, size.height});
    imageView->setClipsToBounds(true);
    if (image->src) UIImageViewWNWebCache::wn_setImageWithURL(imageView, *image->src, nullptr);
    WNRichRun run;
    run.attachment = imageView;
    run.attachmentSize = {measures_.contentWidth, size.height};
    runs_.push_back(std::move(run));
    if (image->title && !image->title->empty()) addCaption(*image->title);
    appendText("\n", {});
}

void WNNewsRichTextBuilder::addVideoView(const ui::HtmlNode& element) {
    auto video = NewsRichVideo::videoWithElement(element);
    if (!video->data_vid || video->data_vid->empty()) return;
    auto cover = WNAutoPlayButtonView::buttonWithDelegate(coverDelegate_.lock());
    cover->setAlpha(0);
    cover->setVideo(video);
    cover->setFrame({0, 0, measures_.videoWidth, measures_.videoHeight});
    auto container = std::make_shared<ui::View>(ui::Rect{0, 0, measures_.videoWidth, measures_.videoHeight});
    container->addSubview(cover);
    WNRichRun run;
    run.attachment = container;
    run.attachmentSize = {measures_.contentWidth, measures_.videoHeight};
    runs_.push_back(std::move(run));
    appendText("\n", {});
    videoDictionary_[*video->data_vid] = container;
    if (video->data_title && !video->data_title->empty()) addCaption(*video->data_title);
}

void WNNewsRichTextBuilder::addHtmlLink(const ui::HtmlNode& element) {
    std::string title = element.text();
    if (title.empty()) return;
    std::optional<std::string> href = element.attributeValue("href");
    // Only web addresses open; any other scheme (javascript:, file:, data:)
    // reads as plain text of the paragraph.
    if (!href || !isWebLink(*href)) {
        appendText(title, paragraphStyle());
        runs_.back().paragraphSpacing = measures_.paragraphSpacing;
        return;
    }
    ui::TextAttributes attributes;
    attributes.font = font_;
    attributes.lineSpacing = measures_.lineSpace;
    attributes.underline = true;
    attributes.color = ui::Color{0.093, 0.492, 1.0, 1.0};
    attributes.link = *href;
    WNRichRun run;
    run.text = ui::AttributedString(title, attributes);
    if (linkAction_) run.tapAction = [action = linkAction_, href, title] { action(href, title); };
    runs_.push_back(std::move(run));
}
