#include "Classes/Helpers/Refresh/RefreshComponent.h"

#include "platform/foundation/RunLoop.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"

namespace {
// Seconds per cycle of the refreshing frames.
constexpr double kFramesDuration = 0.5;
}  // namespace

RefreshComponent::RefreshComponent(double height, Action refreshingAction)
    : height_(height), action_(std::move(refreshingAction)) {
    stateLabel_ = ui::make<ui::Label>();
    stateLabel_->setTextAlignment(ui::TextAlignment::Center);
    gifView_ = ui::make<ui::ImageView>();
    gifView_->setAnimationDuration(kFramesDuration);
    addSubview(gifView_);
    addSubview(stateLabel_);
}

RefreshComponent::~RefreshComponent() = default;

void RefreshComponent::beginRefreshing() {
    if (isRefreshing()) return;
    setState(RefreshState::Refreshing);
    std::weak_ptr<View> weak = weak_from_this();
    foundation::RunLoop::main().post([weak] {
        auto self = std::static_pointer_cast<RefreshComponent>(weak.lock());
        if (self && self->isRefreshing() && self->action_) self->action_();
    });
}

void RefreshComponent::endRefreshing() {
    if (isRefreshing()) setState(RefreshState::Idle);
}

void RefreshComponent::setState(RefreshState state) {
    if (state == state_) return;
    RefreshState old = state_;
    state_ = state;
    stateDidChange(old);
}

void RefreshComponent::stateDidChange(RefreshState) { showState(); }

void RefreshComponent::setImages(const std::vector<std::shared_ptr<ui::Image>>& images, RefreshState state) {
    images_[state] = images;
    if (state == state_) showState();
}

const std::vector<std::shared_ptr<ui::Image>>& RefreshComponent::imagesForState(RefreshState state) const {
    static const std::vector<std::shared_ptr<ui::Image>> none;
    auto it = images_.find(state);
    return it == images_.end() ? none : it->second;
}

void RefreshComponent::setTitle(const std::string& title, RefreshState state) {
    titles_[state] = title;
    if (state == state_) showState();
}

std::string RefreshComponent::titleForState(RefreshState state) const {
    auto it = titles_.find(state);
    return it == titles_.end() ? std::string() : it->second;
}

// Idle and pulling show the first frame; refreshing cycles through all.
void RefreshComponent::showState() {
    stateLabel_->setText(titleForState(state_));
    const auto& frames = imagesForState(state_);
    gifView_->stopAnimating();
    gifView_->setAnimationImages(frames);
    gifView_->setImage(frames.empty() ? nullptr : frames.front());
    if (state_ == RefreshState::Refreshing && frames.size() > 1) gifView_->startAnimating();
}

void RefreshComponent::attachTo(ui::ScrollView* scrollView) {
    if (scrollView == scrollView_) return;
    auto keep = std::static_pointer_cast<RefreshComponent>(shared_from_this());
    if (scrollView_) {
        willDetach();
        removeFromSuperview();
    }
    scrollView_ = scrollView;
    if (!scrollView_) return;
    scrollView_->addSubview(keep);
    placeInScrollView();
    didAttach();
}

void RefreshComponent::layoutSubviews() {
    View::layoutSubviews();
    gifView_->setFrame(bounds());
    gifView_->setContentMode(ui::ContentMode::Center);
    stateLabel_->setFrame(bounds());
}

void RefreshComponent::setInsetGrown(bool grown, InsetEdge edge) {
    if (!scrollView_ || grown == insetGrown_) return;
    insetGrown_ = grown;
    ui::EdgeInsets inset = scrollView_->contentInset();
    (edge == InsetEdge::Top ? inset.top : inset.bottom) += grown ? height_ : -height_;
    scrollView_->setContentInset(inset);
}

void RefreshComponent::describe(std::vector<std::string>& words) const {
    View::describe(words);
    words.push_back("refreshState=" + std::to_string(static_cast<int>(state_)));
}
