#include "platform/ui/ProgressHud.h"

#include "platform/ui/DumpText.h"
#include "platform/ui/Label.h"

namespace ui {

ProgressHud::ProgressHud(const std::shared_ptr<View>& host)
    : View(host ? host->bounds() : Rect{}), label_(std::make_shared<Label>()), bezel_(std::make_shared<View>()) {
    // The dark rounded panel the white text stands on, over any page.
    bezel_->setBackgroundColor(Color{0, 0, 0, kBezelAlpha});
    bezel_->layer().setCornerRadius(kBezelCornerRadius);
    bezel_->setHidden(true);
    addSubview(bezel_);
    label_->setTextAlignment(TextAlignment::Center);
    label_->setTextColor(Color::whiteColor());
    label_->setFont(Font::boldSystemFont(16));
    setAlpha(0);
    addSubview(label_);
}

ProgressHud::~ProgressHud() { cancelDelayedHide(); }

std::shared_ptr<ProgressHud> ProgressHud::showHUDAddedTo(const std::shared_ptr<View>& view, bool animated) {
    auto hud = std::make_shared<ProgressHud>(view);
    hud->setRemoveFromSuperViewOnHide(true);
    if (view) view->addSubview(hud);
    hud->show(animated);
    return hud;
}

const std::string& ProgressHud::labelText() const { return label_->text(); }

void ProgressHud::setLabelText(const std::string& text) {
    label_->setText(text);
    label_->sizeToFit();
    label_->setCenter({bounds().size.width / 2, bounds().size.height / 2 + yOffset_});
    const Rect shown = label_->frame();
    bezel_->setFrame(
        {shown.minX() - margin_, shown.minY() - margin_, shown.width() + 2 * margin_, shown.height() + 2 * margin_});
    bezel_->setHidden(text.empty());
}

void ProgressHud::setCustomView(std::shared_ptr<View> view) {
    if (customView_) customView_->removeFromSuperview();
    customView_ = std::move(view);
    if (customView_) addSubview(customView_);
}

void ProgressHud::show(bool animated) {
    cancelDelayedHide();
    showing_ = true;
    setLabelText(label_->text());
    if (animated)
        View::animate(kAnimationDuration, [this] { setAlpha(1); });
    else
        setAlpha(1);
}

void ProgressHud::hide(bool animated) {
    cancelDelayedHide();
    if (!showing_) return;
    showing_ = false;
    if (!animated) {
        setAlpha(0);
        done();
        return;
    }
    std::weak_ptr<View> weak = weak_from_this();
    View::animate(
        kAnimationDuration, [this] { setAlpha(0); },
        [weak](bool) {
            if (auto self = std::static_pointer_cast<ProgressHud>(weak.lock())) self->done();
        });
}

void ProgressHud::hide(bool animated, double delay) {
    cancelDelayedHide();
    std::weak_ptr<View> weak = weak_from_this();
    hideTimer_ = foundation::RunLoop::main().after(delay, [weak, animated] {
        if (auto self = std::static_pointer_cast<ProgressHud>(weak.lock())) {
            self->hideTimer_ = 0;
            self->hide(animated);
        }
    });
}

void ProgressHud::done() {
    auto keepAlive = shared_from_this();
    if (removeOnHide_) removeFromSuperview();
    if (auto handler = hiddenHandler_) handler(*this);
}

void ProgressHud::cancelDelayedHide() {
    if (hideTimer_) foundation::RunLoop::main().cancel(hideTimer_);
    hideTimer_ = 0;
}

void ProgressHud::describe(std::vector<std::string>& words) const {
    View::describe(words);
    static const char* modes[] = {"indeterminate", "determinate", "custom", "text"};
    words.push_back(std::string("mode=") + modes[static_cast<int>(mode_)]);
    words.push_back("label=" + dumpQuote(label_->text()));
    if (!showing_) words.push_back("hiding");
}

bool ProgressHud::dumpsSubview(const View& subview) const {
    return &subview != label_.get() && &subview != bezel_.get();
}

}  // namespace ui
