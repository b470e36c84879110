#include "platform/ui/CollectionViewCell.h"

namespace ui {

CollectionViewCell::CollectionViewCell(std::string reuseIdentifier)
    : CollectionViewReusableView(std::move(reuseIdentifier)), contentView_(make<View>()) {
    contentView_->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleHeight);
    addSubview(contentView_);
}

void CollectionViewCell::setBackgroundView(std::shared_ptr<View> view) {
    if (backgroundView_) backgroundView_->removeFromSuperview();
    backgroundView_ = std::move(view);
    if (backgroundView_) {
        backgroundView_->setFrame({{0, 0}, bounds().size});
        insertSubview(backgroundView_, 0);
    }
}

void CollectionViewCell::layoutSubviews() {
    View::layoutSubviews();
    Rect full{{0, 0}, bounds().size};
    contentView_->setFrame(full);
    if (backgroundView_) backgroundView_->setFrame(full);
}

void CollectionViewCell::describe(std::vector<std::string>& words) const {
    View::describe(words);
    if (selected_) words.push_back("selected");
}

}  // namespace ui
