#include "platform/ui/Button.h"

#include <algorithm>

#include "platform/ui/DumpText.h"
#include "platform/ui/GraphicsContext.h"

namespace ui {

Button::Button(ButtonType type) : type_(type) {
    titleLabel_ = make<Label>();
    titleLabel_->setFont(Font::systemFont(type == ButtonType::System ? 15 : 18));
    titleLabel_->setHidden(true);
    imageView_ = make<ImageView>();
    imageView_->setHidden(true);
    addSubview(imageView_);
    addSubview(titleLabel_);
}

Button::Button(const Rect& frame) : Button(ButtonType::Custom) { setFrame(frame); }

template <typename T>
std::optional<T> Button::lookup(const std::map<unsigned, T>& values, unsigned state) {
    if (auto it = values.find(state); it != values.end()) return it->second;
    if (auto it = values.find(ControlState::Normal); it != values.end()) return it->second;
    return std::nullopt;
}

void Button::setTitle(const std::string& title, unsigned state) {
    titles_[state] = title;
    updateContent();
}

std::string Button::titleForState(unsigned state) const {
    if (auto attributed = lookup(attributedTitles_, state)) return attributed->string();
    return lookup(titles_, state).value_or("");
}

void Button::setAttributedTitle(std::optional<AttributedString> title, unsigned state) {
    if (title)
        attributedTitles_[state] = std::move(*title);
    else
        attributedTitles_.erase(state);
    updateContent();
}

std::optional<AttributedString> Button::attributedTitleForState(unsigned state) const {
    return lookup(attributedTitles_, state);
}

void Button::setTitleColor(const Color& color, unsigned state) {
    titleColors_[state] = color;
    updateContent();
}

// A custom button's titles are white unless set; a system button's follow
// the tint colour.
Color Button::titleColorForState(unsigned state) const {
    if (auto color = lookup(titleColors_, state)) return *color;
    return type_ == ButtonType::Custom ? Color::whiteColor() : tintColor();
}

void Button::setImage(std::shared_ptr<Image> image, unsigned state) {
    images_[state] = std::move(image);
    updateContent();
}

std::shared_ptr<Image> Button::imageForState(unsigned state) const { return lookup(images_, state).value_or(nullptr); }

void Button::setBackgroundImage(std::shared_ptr<Image> image, unsigned state) {
    backgroundImages_[state] = std::move(image);
    updateContent();
}

std::shared_ptr<Image> Button::backgroundImageForState(unsigned state) const {
    return lookup(backgroundImages_, state).value_or(nullptr);
}

void Button::setContentEdgeInsets(const EdgeInsets& insets) {
    contentInsets_ = insets;
    setNeedsLayout();
}

void Button::setTitleEdgeInsets(const EdgeInsets& insets) {
    titleInsets_ = insets;
    setNeedsLayout();
}

void Button::setImageEdgeInsets(const EdgeInsets& insets) {
    imageInsets_ = insets;
    setNeedsLayout();
}

void Button::setEnabled(bool enabled) {
    Control::setEnabled(enabled);
    updateContent();
}

void Button::setSelected(bool selected) {
    Control::setSelected(selected);
    updateContent();
}

void Button::setHighlighted(bool highlighted) {
    Control::setHighlighted(highlighted);
    updateContent();
}

void Button::updateContent() {
    unsigned s = state();
    if (auto attributed = lookup(attributedTitles_, s))
        titleLabel_->setAttributedText(*attributed);
    else
        titleLabel_->setText(lookup(titles_, s).value_or(""));
    titleLabel_->setTextColor(titleColorForState(s));
    titleLabel_->setHidden(titleLabel_->text().empty());
    imageView_->setImage(imageForState(s));
    imageView_->setHidden(imageView_->image() == nullptr);
    invalidateIntrinsicContentSize();
    setNeedsLayout();
}

Size Button::titleSize(double maxWidth) const {
    if (titleLabel_->text().empty()) return {};
    Size s = titleLabel_->sizeThatFits({std::max(maxWidth, 0.0), 0});
    return {std::min(s.width, std::max(maxWidth, 0.0)), s.height};
}

double Button::shiftX(const EdgeInsets& e) const {
    switch (contentHorizontalAlignment()) {
        case ContentHorizontalAlignment::Left: return e.left;
        case ContentHorizontalAlignment::Right: return -e.right;
        default: return (e.left - e.right) / 2;
    }
}

double Button::placeY(const Rect& content, double height, const EdgeInsets& e) const {
    switch (contentVerticalAlignment()) {
        case ContentVerticalAlignment::Top: return content.minY() + e.top;
        case ContentVerticalAlignment::Bottom: return content.maxY() - height - e.bottom;
        default: return content.minY() + (content.size.height - height) / 2 + (e.top - e.bottom) / 2;
    }
}

void Button::layoutSubviews() {
    Control::layoutSubviews();
    Rect content = insetRect(bounds(), contentInsets_);
    Size image = imageView_->image() ? imageView_->image()->size() : Size{};
    image.width = std::min(image.width, std::max(content.size.width, 0.0));
    image.height = std::min(image.height, std::max(content.size.height, 0.0));
    Size title = titleSize(content.size.width - image.width);
    double total = image.width + title.width;
    double x0 = content.minX() + (content.size.width - total) / 2;
    if (contentHorizontalAlignment() == ContentHorizontalAlignment::Left ||
        contentHorizontalAlignment() == ContentHorizontalAlignment::Fill) {
        x0 = content.minX();
    } else if (contentHorizontalAlignment() == ContentHorizontalAlignment::Right) {
        x0 = content.maxX() - total;
    }
    if (contentHorizontalAlignment() == ContentHorizontalAlignment::Fill && title.width > 0) {
        title.width = content.size.width - image.width;
    }
    if (contentVerticalAlignment() == ContentVerticalAlignment::Fill) {
        title.height = content.size.height;
        if (imageView_->image()) image.height = content.size.height;
    }
    imageView_->setFrame(
        {x0 + shiftX(imageInsets_), placeY(content, image.height, imageInsets_), image.width, image.height});
    titleLabel_->setFrame({x0 + image.width + shiftX(titleInsets_), placeY(content, title.height, titleInsets_),
                           title.width, title.height});
}

Size Button::sizeThatFits(Size) const {
    Size image = imageView_->image() ? imageView_->image()->size() : Size{};
    Size title = titleSize(TextMeasurer::kUnlimited);
    if (auto background = currentBackgroundImage(); background && image.width == 0 && title.width == 0) {
        image = background->size();
    }
    return {image.width + title.width + contentInsets_.left + contentInsets_.right,
            std::max(image.height, title.height) + contentInsets_.top + contentInsets_.bottom};
}

Size Button::intrinsicContentSize() const { return sizeThatFits({}); }

void Button::drawContent(GraphicsContext& context) const {
    if (auto background = currentBackgroundImage()) context.drawImage(*background, bounds(), tintColor());
}

void Button::describe(std::vector<std::string>& words) const {
    Control::describe(words);
    if (!titleLabel_->text().empty()) words.push_back("title=" + dumpQuote(titleLabel_->text()));
    if (auto image = currentImage()) words.push_back("image=" + image->description());
    if (auto background = currentBackgroundImage()) words.push_back("background=" + background->description());
}

}  // namespace ui

namespace ui {

bool Button::dumpsSubview(const View& subview) const {
    return &subview != titleLabel_.get() && &subview != imageView_.get();
}

}  // namespace ui
