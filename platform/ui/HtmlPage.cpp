#include "platform/ui/HtmlPage.h"

#include <cmath>

#include "platform/ui/GraphicsContext.h"
#include "platform/ui/HtmlDocument.h"
#include "platform/ui/HtmlPainter.h"

namespace ui {

namespace {

// The default look of HTML elements, before the page's own styles.
constexpr const char* kDefaultStyles = R"css(
html, address, blockquote, body, dd, div, dl, dt, fieldset, form, frame, frameset, h1, h2, h3, h4, h5, h6,
noframes, ol, p, ul, center, dir, hr, menu, pre, header, footer, section, article, nav, aside, main,
figure, figcaption { display: block; }
head, script, style, title, meta, link, noscript, template { display: none; }
html { color: #000000; }
body { margin: 8px; line-height: normal; }
h1 { font-size: 2em; margin: .67em 0; font-weight: bold; }
h2 { font-size: 1.5em; margin: .75em 0; font-weight: bold; }
h3 { font-size: 1.17em; margin: .83em 0; font-weight: bold; }
h4, p, blockquote, ul, fieldset, form, ol, dl, dir, menu { margin: 1.12em 0; }
h4 { font-weight: bold; }
h5 { font-size: .83em; margin: 1.5em 0; font-weight: bold; }
h6 { font-size: .75em; margin: 1.67em 0; font-weight: bold; }
b, strong, th { font-weight: bold; }
i, em, cite, var, address { font-style: italic; }
u, ins, a { text-decoration: underline; }
a { color: #0645ad; }
s, strike, del { text-decoration: line-through; }
blockquote { margin-left: 40px; margin-right: 40px; }
pre, tt, code, kbd, samp { white-space: pre; }
ol, ul, dir, menu, dd { margin-left: 40px; }
ol { list-style-type: decimal; }
ul { list-style-type: disc; }
li { display: list-item; }
hr { border: 1px inset; }
center { text-align: center; }
br { display: block; }
img { display: inline-block; }
table { display: table; border-collapse: separate; border-spacing: 2px; }
thead { display: table-header-group; vertical-align: middle; }
tbody { display: table-row-group; vertical-align: middle; }
tfoot { display: table-footer-group; vertical-align: middle; }
tr { display: table-row; vertical-align: inherit; }
td, th { display: table-cell; vertical-align: inherit; padding: 1px; }
th { text-align: center; }
caption { display: table-caption; text-align: center; }
col { display: table-column; }
colgroup { display: table-column-group; }
)css";

// Made once, when the first page is: the style sheet parse is the costly part.
litehtml::context& sharedContext() {
    static litehtml::context* context = [] {
        auto* made = new litehtml::context;
        made->load_master_stylesheet(kDefaultStyles);
        return made;
    }();
    return *context;
}

bool isShown(const litehtml::element::ptr& element) { return element->is_visible(); }

}  // namespace

struct HtmlPage::Impl {
    std::shared_ptr<HtmlPainter::Pictures> pictures = std::make_shared<HtmlPainter::Pictures>();
    std::unique_ptr<HtmlPainter> painter;
    litehtml::document::ptr document;
    double width = 0;

    template <class Visit>
    void walk(const litehtml::element::ptr& element, const Visit& visit) const {
        if (!element || !isShown(element)) return;
        visit(element);
        for (size_t i = 0; i < element->get_children_count(); ++i) walk(element->get_child(static_cast<int>(i)), visit);
    }
};

HtmlPage::HtmlPage(const HtmlDocument& document, PictureSource source, std::function<void()> pictureArrived)
    : impl_(std::make_unique<Impl>()) {
    impl_->pictures->changed = std::move(pictureArrived);
    impl_->painter = std::make_unique<HtmlPainter>(document.url(), std::move(source), impl_->pictures);
    impl_->document =
        litehtml::document::createFromString(document.utf8Html().c_str(), impl_->painter.get(), &sharedContext());
}

HtmlPage::~HtmlPage() {
    // The document lets go of its fonts through the painter.
    impl_->document.reset();
    impl_->pictures->changed = nullptr;
}

double HtmlPage::layout(double width) {
    impl_->width = width;
    impl_->painter->setViewport(width, 0);
    if (!impl_->document) return 0;
    impl_->document->render(static_cast<int>(std::floor(width)));
    return height();
}

double HtmlPage::height() const { return impl_->document ? impl_->document->height() : 0; }

void HtmlPage::draw(GraphicsContext& context, const Rect& clip) const {
    if (!impl_->document) return;
    litehtml::position area(static_cast<int>(std::floor(clip.minX())), static_cast<int>(std::floor(clip.minY())),
                            static_cast<int>(std::ceil(clip.width())) + 1,
                            static_cast<int>(std::ceil(clip.height())) + 1);
    impl_->document->draw(reinterpret_cast<litehtml::uint_ptr>(&context), 0, 0, &area);
}

std::vector<HtmlPage::TextBox> HtmlPage::textBoxes() const {
    std::vector<TextBox> boxes;
    if (!impl_->document) return boxes;
    impl_->walk(impl_->document->root(), [&boxes](const litehtml::element::ptr& element) {
        if (element->get_children_count() != 0 || element->is_white_space() || element->is_replaced()) return;
        litehtml::tstring text;
        element->get_text(text);
        litehtml::position box = element->get_placement();
        if (text.empty() || box.width <= 0 || box.height <= 0) return;
        boxes.push_back({text, HtmlPainter::rectOf(box)});
    });
    return boxes;
}

std::vector<HtmlPage::PictureBox> HtmlPage::pictureBoxes() const {
    std::vector<PictureBox> boxes;
    if (!impl_->document) return boxes;
    impl_->walk(impl_->document->root(), [this, &boxes](const litehtml::element::ptr& element) {
        const litehtml::tchar_t* tag = element->get_tagName();
        if (!tag || std::string(tag) != "img") return;
        std::string url = impl_->painter->absolute(element->get_attr("src", ""), nullptr);
        boxes.push_back({url, HtmlPainter::rectOf(element->get_placement()), impl_->painter->picture(url) != nullptr});
    });
    return boxes;
}

std::optional<HtmlPage::Link> HtmlPage::linkAt(const Point& point) const {
    if (!impl_->document) return std::nullopt;
    litehtml::element::ptr hit;
    impl_->walk(impl_->document->root(), [&hit, &point](const litehtml::element::ptr& element) {
        if (element->get_children_count() != 0 || element->is_white_space()) return;
        if (HtmlPainter::rectOf(element->get_placement()).contains(point)) hit = element;
    });
    for (auto element = hit; element; element = element->parent()) {
        const litehtml::tchar_t* tag = element->get_tagName();
        const litehtml::tchar_t* href = element->get_attr("href");
        if (!tag || std::string(tag) != "a" || !href) continue;
        return Link{impl_->painter->absolute(href, nullptr), element->get_attr("target", "")};
    }
    return std::nullopt;
}

}  // namespace ui
