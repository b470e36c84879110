#include "platform/ui/TableViewCell.h"

#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

namespace ui {

namespace {

// Stock layout: content inset this far from the cell's left and right edges.
constexpr double kStockMargin = 15;

}  // namespace

TableViewCell::TableViewCell(TableViewCellStyle style, std::string reuseIdentifier)
    : View(Rect{0, 0, 320, 44}), reuseIdentifier_(std::move(reuseIdentifier)), style_(style) {
    contentView_ = make<View>(bounds());
    contentView_->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleHeight);
    addSubview(contentView_);
}

TableViewCell::~TableViewCell() = default;

Label& TableViewCell::textLabel() {
    if (!textLabel_) {
        textLabel_ = make<Label>();
        contentView_->addSubview(textLabel_);
        setNeedsLayout();
    }
    return *textLabel_;
}

Label* TableViewCell::detailTextLabel() {
    if (style_ == TableViewCellStyle::Default) return nullptr;
    if (!detailTextLabel_) {
        detailTextLabel_ = make<Label>();
        contentView_->addSubview(detailTextLabel_);
        setNeedsLayout();
    }
    return detailTextLabel_.get();
}

ImageView& TableViewCell::imageView() {
    if (!imageView_) {
        imageView_ = make<ImageView>();
        contentView_->addSubview(imageView_);
        setNeedsLayout();
    }
    return *imageView_;
}

void TableViewCell::setBackgroundView(std::shared_ptr<View> view) {
    if (backgroundView_) backgroundView_->removeFromSuperview();
    backgroundView_ = std::move(view);
    if (backgroundView_) insertSubview(backgroundView_, 0);
    placeBackgrounds();
}

void TableViewCell::setSelectedBackgroundView(std::shared_ptr<View> view) {
    if (selectedBackgroundView_) selectedBackgroundView_->removeFromSuperview();
    selectedBackgroundView_ = std::move(view);
    if (selectedBackgroundView_) insertSubviewBelow(selectedBackgroundView_, contentView_.get());
    placeBackgrounds();
}

void TableViewCell::setSelected(bool selected, bool animated) {
    selected_ = selected;
    placeBackgrounds();
}

void TableViewCell::setHighlighted(bool highlighted, bool animated) {
    highlighted_ = highlighted;
    placeBackgrounds();
}

void TableViewCell::placeBackgrounds() {
    Rect full{{0, 0}, bounds().size};
    if (backgroundView_) backgroundView_->setFrame(full);
    if (selectedBackgroundView_) {
        selectedBackgroundView_->setFrame(full);
        bool marked = (selected_ || highlighted_) && selectionStyle_ != TableViewCellSelectionStyle::None;
        selectedBackgroundView_->setHidden(!marked);
    }
}

void TableViewCell::layoutSubviews() {
    View::layoutSubviews();
    Rect content{{0, 0}, bounds().size};
    contentView_->setFrame(content);
    placeBackgrounds();
    double x = kStockMargin;
    double height = content.size.height;
    if (imageView_) {
        Size size = imageView_->sizeThatFits(content.size);
        imageView_->setFrame({x, (height - size.height) / 2, size.width, size.height});
        if (size.width > 0) x += size.width + kStockMargin;
    }
    double width = std::max(0.0, content.size.width - x - kStockMargin);
    bool subtitle = style_ == TableViewCellStyle::Subtitle && detailTextLabel_;
    if (textLabel_) textLabel_->setFrame({x, 0, width, subtitle ? height / 2 : height});
    if (detailTextLabel_)
        detailTextLabel_->setFrame({x, subtitle ? height / 2 : 0, width, subtitle ? height / 2 : height});
}

void TableViewCell::describe(std::vector<std::string>& words) const {
    View::describe(words);
    if (selected_) words.push_back("selected");
    if (highlighted_) words.push_back("highlighted");
}

}  // namespace ui
