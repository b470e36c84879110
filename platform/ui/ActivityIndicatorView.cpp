#include "platform/ui/ActivityIndicatorView.h"

namespace ui {

ActivityIndicatorView::ActivityIndicatorView(ActivityIndicatorStyle style) : style_(style) {
    setSize(naturalSize());
    setUserInteractionEnabled(false);
    setHidden(true);
}

ActivityIndicatorView::ActivityIndicatorView(const Rect& frame) : View(frame), style_(ActivityIndicatorStyle::White) {
    setUserInteractionEnabled(false);
    setHidden(true);
}

Size ActivityIndicatorView::naturalSize() const {
    return style_ == ActivityIndicatorStyle::WhiteLarge ? Size{37, 37} : Size{20, 20};
}

void ActivityIndicatorView::setStyle(ActivityIndicatorStyle style) {
    style_ = style;
    invalidateIntrinsicContentSize();
}

void ActivityIndicatorView::setHidesWhenStopped(bool on) {
    hidesWhenStopped_ = on;
    if (!animating_) setHidden(on);
}

void ActivityIndicatorView::startAnimating() {
    animating_ = true;
    setHidden(false);
}

void ActivityIndicatorView::stopAnimating() {
    animating_ = false;
    if (hidesWhenStopped_) setHidden(true);
}

void ActivityIndicatorView::describe(std::vector<std::string>& words) const {
    View::describe(words);
    if (animating_) words.push_back("animating");
}

}  // namespace ui
